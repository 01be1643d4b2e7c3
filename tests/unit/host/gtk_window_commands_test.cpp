#include "host/gtk/policy/gtk_window_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tessary::host {
namespace {

// The names pages use (several spellings of one cursor) reach the theme's CSS names.
TEST(GtkWindowCommands, CursorNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"default", "default"},          {"Hand", "pointer"},
      {"nwseResize", "nwse-resize"},   {"nwse-resize", "nwse-resize"},
      {"not_allowed", "not-allowed"},  {"zoomIn", "zoom-in"},
      {"ContextMenu", "context-menu"},
  };
  for (const auto& [name, css] : cases) EXPECT_EQ(css_cursor_name(name), css) << name;
  for (const char* unknown : {"", "pirate", "resize"}) {
    EXPECT_THROW(css_cursor_name(unknown), UnsupportedOnLinux) << unknown;
  }
}

// Wayland refuses what reads or sets a place on the desktop, naming Wayland, never answering a
// made-up place; X11 carries the same commands out, and both refuse what GTK cannot show at all.
TEST(GtkWindowCommands, PlacesOnTheDesktopPerDisplay) {
  const std::pair<const char*, Json> places[] = {
      {"outer_position", nullptr},
      {"inner_position", nullptr},
      {"current_monitor", nullptr},
      {"cursor_position", nullptr},
      {"set_position", Json{{"x", 10}, {"y", 20}}},
      {"center", nullptr},
      {"set_cursor_position", Json{{"x", 1}, {"y", 2}}},
  };
  for (const auto& [command, value] : places) {
    EXPECT_NO_THROW(check_supported_on_linux(command, value, LinuxDisplay::X11)) << command;
    try {
      check_supported_on_linux(command, value, LinuxDisplay::Wayland);
      ADD_FAILURE() << command << " passes on Wayland";
    } catch (const UnsupportedOnLinux& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("Wayland"), std::string::npos) << text;
      EXPECT_NE(text.find(command), std::string::npos) << text;
    }
  }
  // What Wayland lets a client do with its own window passes there, and what GTK shows nowhere
  // stays refused.
  for (const char* command : {"set_size", "set_min_size", "set_fullscreen", "start_dragging",
                              "monitor_from_point", "scale_factor", "inner_size", "close"}) {
    EXPECT_NO_THROW(check_supported_on_linux(command, true, LinuxDisplay::Wayland)) << command;
  }
  EXPECT_THROW(check_supported_on_linux("set_shadow", true, LinuxDisplay::Wayland),
               UnsupportedOnLinux);
}

}  // namespace
}  // namespace tessary::host
