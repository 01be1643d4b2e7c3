/*
 * Converts logical client limits to outer window sizes by scaling each side and adding the frame.
 * tracking_limits sums the insets per axis, and outer handles one side at a time. A limit with
 * neither side set stays nullopt.
 */
#include "host/win32/policy/tracking_size.hpp"

#include <limits>

#include "host/win32/policy/dpi.hpp"

namespace tessary::host {

namespace {

std::int32_t outer(std::optional<double> logical, double scale, std::int32_t frame,
                   std::int32_t unset) {
  // Returned without the frame, since adding it to kUnbounded would overflow.
  if (!logical) return unset;
  const std::uint32_t client = physical_pixels(*logical, scale);
  // Summed in 64 bits because the unsigned client size plus the frame can exceed 32-bit range; the
  // result is then held between 0 and the int32 maximum. A client of 600 with a frame of 16 gives
  // 616.
  const std::int64_t total = std::int64_t{client} + frame;
  if (total > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(total < 0 ? 0 : total);
}

}  // namespace

TrackingLimits tracking_limits(std::optional<double> min_width, std::optional<double> min_height,
                               std::optional<double> max_width, std::optional<double> max_height,
                               double scale, const FrameInsets& insets) {
  const std::int32_t frame_x = insets.left + insets.right;
  const std::int32_t frame_y = insets.top + insets.bottom;
  constexpr std::int32_t kUnbounded = std::numeric_limits<std::int32_t>::max();
  TrackingLimits limits;
  if (min_width || min_height) {
    limits.min =
        TrackingSize{outer(min_width, scale, frame_x, 0), outer(min_height, scale, frame_y, 0)};
  }
  if (max_width || max_height) {
    limits.max = TrackingSize{outer(max_width, scale, frame_x, kUnbounded),
                              outer(max_height, scale, frame_y, kUnbounded)};
  }
  return limits;
}

}  // namespace tessary::host
