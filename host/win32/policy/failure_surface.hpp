// Where the host window's own failure surface puts its parts while no engine is left: the message
// (a text control, so that screen readers read it) and the Retry button under it, both centred,
// the message ending right above the button's gap. Sizes in physical pixels.
#pragma once

namespace tessary::host {

struct SurfaceBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const SurfaceBox&, const SurfaceBox&) = default;
};

struct FailureSurfaceLayout {
  SurfaceBox message;
  SurfaceBox retry;
  friend bool operator==(const FailureSurfaceLayout&, const FailureSurfaceLayout&) = default;
};

// The width the message is wrapped to in a client area `client_width` wide at `scale` (1.0 at
// 96 DPI); the backend measures the text's height at that width.
int failure_message_width(int client_width, double scale);

// `message_height`: the text's height wrapped to failure_message_width. A message taller than the
// upper half starts at the top and is cut at the gap; a client area too small for the button
// still gets it whole, from the middle.
FailureSurfaceLayout failure_surface_layout(int client_width, int client_height, int message_height,
                                            double scale);

}  // namespace tessary::host
