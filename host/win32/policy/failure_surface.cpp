/*
 * Lays out the message and the button around the middle of the client area, scaling the 96 DPI
 * measures below. At scale 1.0, a client of 800 by 600 with a message 100 high puts the message at
 * top 192 and the button at left 344, top 308.
 */
#include "host/win32/policy/failure_surface.hpp"

#include <algorithm>
#include <cmath>

namespace tessary::host {
namespace {

// At 96 DPI: the message's side margins, the gap above and below the middle, the button.
constexpr int kMargin = 24;
constexpr int kGap = 8;
constexpr int kButtonWidth = 112;
constexpr int kButtonHeight = 32;

int scaled(int value, double scale) {
  // A scale of zero or less counts as 1.0.
  return static_cast<int>(std::lround(value * (scale > 0 ? scale : 1.0)));
}

}  // namespace

int failure_message_width(int client_width, double scale) {
  return std::max(0, client_width - 2 * scaled(kMargin, scale));
}

FailureSurfaceLayout failure_surface_layout(int client_width, int client_height, int message_height,
                                            double scale) {
  FailureSurfaceLayout layout;
  const int middle = std::max(0, client_height) / 2;
  const int gap = scaled(kGap, scale);
  // Kept at zero or more because std::clamp below needs an upper bound no smaller than its lower
  // one.
  const int above = std::max(0, middle - gap);
  const int height = std::clamp(message_height, 0, above);
  layout.message = {scaled(kMargin, scale), above - height,
                    failure_message_width(client_width, scale), height};
  const int button_width = scaled(kButtonWidth, scale);
  layout.retry = {(std::max(0, client_width) - button_width) / 2, middle + gap, button_width,
                  scaled(kButtonHeight, scale)};
  return layout;
}

}  // namespace tessary::host
