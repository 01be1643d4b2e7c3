// Where a window goes when the system moves it to another DPI (WM_DPICHANGED).
#pragma once

#include "base/types.hpp"
#include "host/win32/policy/win_window_style.hpp"

namespace tessary::host {

enum class WindowShow { Normal, Maximized, Minimized };

// The outer rectangle for the new DPI. A normal window keeps its logical client size, placed at
// the suggested top-left (`kept_outer` is the outer size that gives that client size). A
// maximized or minimized window's client area is not the size it returns to, so scaling it would
// carry a maximized or empty area into the restored window: it takes the suggested rectangle.
PhysicalRect dpi_change_rect(WindowShow show, PhysicalRect suggested, PhysicalSize kept_outer);

// Whether the client size is checked and corrected after the move (only when it was chosen).
inline bool dpi_change_keeps_client(WindowShow show) {
  return show == WindowShow::Normal;
}

}  // namespace tessary::host
