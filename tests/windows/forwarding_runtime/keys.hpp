// The keyboard and editing side of a forwarded page: the controller's accelerator-key event for
// the driver's key presses, and the window's menu bar chosen by a line's label as a user's click
// chooses it.
#pragma once

#include "host/win32/webview2/webview2_abi.hpp"
#include "tests/windows/forwarding_runtime/connection.hpp"
#include "tests/windows/forwarding_runtime/event_list.hpp"

namespace tessary::testing::forwarding {

using AcceleratorKeyHandlers = EventList<host::wv2::ICoreWebView2AcceleratorKeyPressedEventHandler>;

// The driver's `key` line: raises AcceleratorKeyPressed (key down, then key up) when the runtime
// treats the key as an accelerator, with the modifiers held in this thread's keyboard state for
// the handlers' duration, and answers `key-done {id, handled}` (handled: a handler set Handled on
// the key down).
void raise_accelerator_key(const Json& message, host::wv2::ICoreWebView2Controller* sender,
                           AcceleratorKeyHandlers& handlers);

// The driver's `choose-menu` line: in the menu bar of `window`'s top-level window, the first line
// whose label (without '&' marks and the accelerator column) is `label` and that a user can
// click (enabled, under enabled submenus) is chosen by posting its WM_COMMAND. Answers
// `menu-done {id, chosen}`.
void choose_menu_line(const Json& message, HWND window);

}  // namespace tessary::testing::forwarding
