/*
 * Picks the outer rectangle for a DPI change from the window's show state, taking only the
 * position from the suggestion when the window is normal.
 */
#include "host/win32/policy/dpi_change.hpp"

namespace tessary::host {

PhysicalRect dpi_change_rect(WindowShow show, PhysicalRect suggested, PhysicalSize kept_outer) {
  if (show != WindowShow::Normal) return suggested;
  return {suggested.left, suggested.top, kept_outer.width, kept_outer.height};
}

}  // namespace tessary::host
