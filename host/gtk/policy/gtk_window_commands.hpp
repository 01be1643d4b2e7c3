// What the Linux host makes of window commands that have no GTK setter of their own: the cursor
// a cursor icon name stands for, and the values and facts X11, Wayland and GTK cannot show or
// tell, answered as errors so a page never takes silence or a made-up value for the truth.
// Portable, so every decision is testable anywhere.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace tessary::host {

// A command value the Linux host cannot carry out. The text names the platform.
class UnsupportedOnLinux : public std::runtime_error {
 public:
  explicit UnsupportedOnLinux(const std::string& what) : std::runtime_error(what) {}
};

// The kind of display server GTK talks to. Wayland never tells a client where its windows or the
// pointer are on the desktop, and lets no client place a window or the pointer there.
enum class LinuxDisplay { X11, Wayland };

// The CSS cursor name the cursor theme knows ("pointer", "nwse-resize", ...) for a cursor icon
// name such as "default", "hand", "text" or "nwseResize"; names compare without case, hyphens
// and underscores. Throws UnsupportedOnLinux for a name no cursor stands for.
std::string css_cursor_name(std::string_view name);

// Throws UnsupportedOnLinux unless the command's value asks for nothing the Linux host cannot
// do: content protection, window shadows, backdrop effects, taskbar progress, badges and
// overlay icons, and title bar styles other than "visible". Values that ask for the state every
// GTK window already has (protection off, no badge, no progress, no effects) pass.
// On Wayland it also throws for what reads or sets a place on the desktop: the window's position
// ("outer_position", "inner_position", "set_position", "center"), the monitor that holds it
// ("current_monitor", found from that position) and the pointer's position ("cursor_position",
// "set_cursor_position"). Queries are named like commands and take a null value.
void check_supported_on_linux(std::string_view command, const Json& value,
                              LinuxDisplay display = LinuxDisplay::X11);

}  // namespace tessary::host
