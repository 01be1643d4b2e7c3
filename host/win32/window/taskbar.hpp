// The window's taskbar button (ITaskbarList3): shown or not, progress, overlay icon. Each answers
// false when the taskbar did not take the change (a system without a taskbar, or a shell that
// does not offer the interface); the caller decides whether a page hears of it.
#pragma once

#include <windows.h>

#include "host/win32/policy/win_window_style.hpp"

namespace tessary::host::win32 {

bool set_taskbar_button(HWND window, bool shown);
bool set_taskbar_progress(HWND window, const TaskbarProgress& progress);
// `icon` null removes the overlay.
bool set_taskbar_overlay(HWND window, HICON icon);

}  // namespace tessary::host::win32
