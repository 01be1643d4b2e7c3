// Window size limits while the user resizes a window on Windows.
#pragma once

#include <cstdint>
#include <optional>

namespace tessary::host {

// What the frame adds around the client area at the current DPI (from AdjustWindowRectExForDpi
// of an empty rectangle).
struct FrameInsets {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct TrackingSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct TrackingLimits {
  std::optional<TrackingSize> min;
  std::optional<TrackingSize> max;
};

// Minimum and maximum client sizes in logical pixels (either side may be unset) to outer window
// sizes in physical pixels. A limit with only one side set leaves the other side at 0 for a
// minimum and unbounded for a maximum.
TrackingLimits tracking_limits(std::optional<double> min_width, std::optional<double> min_height,
                               std::optional<double> max_width, std::optional<double> max_height,
                               double scale, const FrameInsets& insets);

}  // namespace tessary::host
