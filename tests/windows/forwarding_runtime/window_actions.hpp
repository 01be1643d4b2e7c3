// What a user or the system does to a top-level window, for the driver's window-command lines:
// each runs on the thread that owns the window and sends the window the messages the system
// would, in the system's order.
#pragma once

#include <windows.h>

#include <nlohmann/json.hpp>
#include <string>

namespace tessary::testing::forwarding {

// Runs `command` (with its members from `message`) on `root`; false for a name it does not know.
bool run_window_action(HWND root, const std::string& command, const nlohmann::json& message);

// The window's state as the driver reads it back: whether it exists, its outer rectangle, its
// client size and the rectangle of the monitor it is on, the push buttons and text controls shown
// inside it, and the control that has the keyboard focus.
nlohmann::json window_state(HWND root);

}  // namespace tessary::testing::forwarding
