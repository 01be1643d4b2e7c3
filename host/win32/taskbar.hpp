// The window's taskbar button (ITaskbarList3): shown or not, progress, overlay icon. Failures
// change nothing: a system without a taskbar (or a shell that does not offer the interface)
// simply shows no such decoration.
#pragma once

#include <windows.h>

#include "host/win_window_style.hpp"

namespace tessary::host::win32 {

void set_taskbar_button(HWND window, bool shown);
void set_taskbar_progress(HWND window, const TaskbarProgress& progress);
// `icon` null removes the overlay.
void set_taskbar_overlay(HWND window, HICON icon);

}  // namespace tessary::host::win32
