// What the Linux host makes of window commands that have no GTK setter of their own: the cursor
// a cursor icon name stands for, and the values X11 and GTK cannot show, answered as errors so a
// page never takes silence for success. Portable, so every decision is testable anywhere.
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

// The CSS cursor name the cursor theme knows ("pointer", "nwse-resize", ...) for a cursor icon
// name such as "default", "hand", "text" or "nwseResize"; names compare without case, hyphens
// and underscores. Throws UnsupportedOnLinux for a name no cursor stands for.
std::string css_cursor_name(std::string_view name);

// Throws UnsupportedOnLinux unless the command's value asks for nothing the Linux host cannot
// do: content protection, window shadows, backdrop effects, taskbar progress, badges and
// overlay icons, and title bar styles other than "visible". Values that ask for the state every
// GTK window already has (protection off, no badge, no progress, no effects) pass.
void check_supported_on_linux(std::string_view command, const Json& value);

}  // namespace tessary::host
