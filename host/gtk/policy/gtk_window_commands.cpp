/*
 * Decides, without calling GTK, which window commands and queries Linux can honour, and which CSS
 * name a cursor icon has. A refusal is an UnsupportedOnLinux exception that says why; a plain
 * return means go ahead. Wayland's own limits are tested first, then those that hold on both
 * displays, where a value asking for what the window already shows mostly passes. A name found in
 * no list passes too, so this does not check that a command exists.
 */
#include "host/gtk/policy/gtk_window_commands.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace tessary::host {
namespace {

// Lets the spellings of one name meet: `col-resize`, `col_resize` and `ColResize` become
// `colresize`.
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// A progress value that shows nothing: null, or a status of "none" without a value.
bool no_progress(const Json& value) {
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  const auto status = value.find("status");
  // An object without a status string counts as progress, so {"progress": 40} is refused by the
  // check.
  if (status == value.end() || !status->is_string()) return false;
  return folded(status->get_ref<const std::string&>()) == "none";
}

// Wayland keeps every place on the desktop to the compositor: a client learns neither where its
// windows are nor where the pointer is outside them, and may move neither.
void check_supported_on_wayland(std::string_view command) {
  // Queries and commands are matched in one place by name alone; a listed name is refused whatever
  // value comes with it.
  if (command == "outer_position" || command == "inner_position" || command == "current_monitor") {
    throw UnsupportedOnLinux("Linux (Wayland) does not tell a window where it is on the desktop: " +
                             std::string(command) + " cannot be read");
  }
  if (command == "set_position" || command == "center") {
    throw UnsupportedOnLinux(
        "Linux (Wayland) does not let a window place itself; the compositor places it: " +
        std::string(command) + " cannot be carried out");
  }
  if (command == "cursor_position") {
    throw UnsupportedOnLinux(
        "Linux (Wayland) does not tell a window where the pointer is on the desktop: "
        "cursor_position cannot be read");
  }
  if (command == "set_cursor_position") {
    throw UnsupportedOnLinux(
        "Linux (Wayland) does not let a window move the pointer: set_cursor_position cannot be "
        "carried out");
  }
}

}  // namespace

// The left column is compared with a folded name, so a new entry has to be in lower case without -
// or _. Several names may share a cursor: `hand` and `pointer` both give `pointer`. The array
// length has to equal the number of entries, as a larger one would leave empty pairs at the end.
std::string css_cursor_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 37> kCursors{{
      {"default", "default"},
      {"arrow", "default"},
      {"contextmenu", "context-menu"},
      {"cell", "cell"},
      {"crosshair", "crosshair"},
      {"text", "text"},
      {"verticaltext", "vertical-text"},
      {"wait", "wait"},
      {"progress", "progress"},
      {"help", "help"},
      {"hand", "pointer"},
      {"pointer", "pointer"},
      {"grab", "grab"},
      {"grabbing", "grabbing"},
      {"move", "move"},
      {"allscroll", "all-scroll"},
      {"alias", "alias"},
      {"copy", "copy"},
      {"notallowed", "not-allowed"},
      {"nodrop", "no-drop"},
      {"eresize", "e-resize"},
      {"wresize", "w-resize"},
      {"ewresize", "ew-resize"},
      {"colresize", "col-resize"},
      {"nresize", "n-resize"},
      {"sresize", "s-resize"},
      {"nsresize", "ns-resize"},
      {"rowresize", "row-resize"},
      {"neresize", "ne-resize"},
      {"swresize", "sw-resize"},
      {"neswresize", "nesw-resize"},
      {"nwresize", "nw-resize"},
      {"seresize", "se-resize"},
      {"nwseresize", "nwse-resize"},
      {"zoomin", "zoom-in"},
      {"zoomout", "zoom-out"},
      {"uparrow", "n-resize"},
  }};
  const std::string key = folded(name);
  for (const auto& [icon, css] : kCursors) {
    if (key == icon) return std::string(css);
  }
  throw UnsupportedOnLinux("Linux (GTK) has no cursor icon `" + std::string(name) + "`");
}

void check_supported_on_linux(std::string_view command, const Json& value, LinuxDisplay display) {
  if (display == LinuxDisplay::Wayland) check_supported_on_wayland(command);
  if (command == "set_content_protected") {
    // Only JSON true asks for protection; false or null describes the window as it is and passes.
    if (value == true) {
      throw UnsupportedOnLinux("Linux (GTK) cannot keep a window out of screen captures");
    }
  } else if (command == "set_shadow") {
    // Refused for any value, even one that turns the shadow off.
    throw UnsupportedOnLinux("Linux (GTK) leaves window shadows to the window manager");
  } else if (command == "set_effects") {
    if (!value.is_null()) throw UnsupportedOnLinux("Linux (GTK) has no window effects");
  } else if (command == "set_progress_bar") {
    if (!no_progress(value)) {
      throw UnsupportedOnLinux("Linux (GTK) shows no progress on a taskbar entry");
    }
  } else if (command == "set_badge_count") {
    if (!value.is_null()) throw UnsupportedOnLinux("Linux (GTK) shows no badge count");
  } else if (command == "set_overlay_icon") {
    if (!value.is_null()) throw UnsupportedOnLinux("Linux (GTK) shows no overlay icon");
  } else if (command == "set_title_bar_style") {
    // Null is refused as well: only the string `visible` passes. dump() puts a value of another
    // type into the message, where get<std::string>() would throw a type error instead.
    if (value != "visible") {
      throw UnsupportedOnLinux("Linux (GTK) has no " +
                               (value.is_string() ? value.get<std::string>() : value.dump()) +
                               " title bar style; its title bar is always visible");
    }
  }
}

}  // namespace tessary::host
