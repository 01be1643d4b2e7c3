/*
 * Converts window sizes and positions between page values, logical pixels and physical pixels, and
 * keeps sizes within a definition's limits. The two parse functions share one path: untag finds
 * the unit and the body, number reads each member, finite_in checks the raw number, and a physical
 * value is then divided by the scale factor. Failure at any of these steps gives an empty
 * optional. The functions keep no state, so they can be called in any order.
 */
#include "host/window_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace tessary::host {
namespace {

// Larger than any screen, small enough for every toolkit's int.
constexpr double kLargestExtent = 1 << 20;

// Both bounds are inclusive. NaN and the infinities fail whatever the range.
bool finite_in(double v, double lo, double hi) {
  return std::isfinite(v) && v >= lo && v <= hi;
}

// Splits a tagged value into its unit and its body. An untagged value is physical, the unit of
// every size and position that crosses the backend seam.
struct Tagged {
  // The body points into the Json given to untag, so that value must outlive the Tagged.
  bool physical = false;
  const Json* body = nullptr;
};

std::optional<Tagged> untag(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  // A string "type" settles the form: a missing "data" or an unknown unit makes the value absent
  // instead of falling through to the forms below.
  if (auto type = value.find("type"); type != value.end() && type->is_string()) {
    auto data = value.find("data");
    if (data == value.end()) return std::nullopt;
    const std::string& unit = type->get_ref<const std::string&>();
    if (unit != "Logical" && unit != "Physical") return std::nullopt;
    return Tagged{unit == "Physical", &*data};
  }
  // The one-member test keeps a plain object such as {"width":800,"height":600} out of this
  // branch, so it ends up as physical.
  if (value.size() == 1) {
    if (auto it = value.find("Logical"); it != value.end()) return Tagged{false, &*it};
    if (auto it = value.find("Physical"); it != value.end()) return Tagged{true, &*it};
  }
  return Tagged{true, &value};
}

std::optional<double> number(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

SizeLimits size_limits(const WindowDefinition& d) {
  SizeLimits limits;
  if (d.min_width || d.min_height) {
    // With min_width 400 alone this gives 400 x 0, and a minimum of 0 holds nothing back in
    // clamp_size.
    limits.min = LogicalSize{d.min_width.value_or(0), d.min_height.value_or(0)};
  }
  if (d.max_width || d.max_height) {
    limits.max =
        LogicalSize{d.max_width.value_or(kLargestExtent), d.max_height.value_or(kLargestExtent)};
  }
  return limits;
}

LogicalSize clamp_size(LogicalSize requested, const SizeLimits& limits) {
  LogicalSize out = requested;
  if (limits.max) {
    out.width = std::min(out.width, limits.max->width);
    out.height = std::min(out.height, limits.max->height);
  }
  // This must follow the maximum for the minimum to win: a width of 500 with maximum 300 and
  // minimum 400 goes to 300, then 400.
  if (limits.min) {
    out.width = std::max(out.width, limits.min->width);
    out.height = std::max(out.height, limits.min->height);
  }
  return out;
}

std::uint32_t to_physical(double logical, double scale_factor) {
  const double v = std::round(logical * scale_factor);
  // Written as a negation so that NaN gives 0 too. Converting NaN or an out-of-range double to an
  // integer is undefined, hence this test and the cap below.
  if (!(v > 0)) return 0;
  return v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(v);
}

PhysicalPosition centred_position(PhysicalSize outer, PhysicalPosition area_position,
                                  PhysicalSize area_size) {
  // Signed 64-bit arithmetic lets area - size go negative for max to catch. Origin 100, area 1920
  // and size 800 give 100 + 560 = 660; size 2000 gives 100.
  const auto axis = [](std::int64_t origin, std::int64_t area, std::int64_t size) {
    return static_cast<std::int32_t>(origin + std::max<std::int64_t>(0, (area - size) / 2));
  };
  return {axis(area_position.x, area_size.width, outer.width),
          axis(area_position.y, area_size.height, outer.height)};
}

std::optional<LogicalSize> parse_size_value(const Json& value, double scale_factor) {
  auto tagged = untag(value);
  if (!tagged || !(scale_factor > 0)) return std::nullopt;
  auto w = number(*tagged->body, "width");
  auto h = number(*tagged->body, "height");
  if (!w || !h || !finite_in(*w, 0, kLargestExtent) || !finite_in(*h, 0, kLargestExtent)) {
    return std::nullopt;
  }
  // The range was checked before this division. A physical 1500 x 900 at scale 1.5 becomes 1000 x
  // 600; a logical size passes unchanged.
  const double divisor = tagged->physical ? scale_factor : 1.0;
  return LogicalSize{*w / divisor, *h / divisor};
}

std::optional<LogicalPoint> parse_position_value(const Json& value, double scale_factor) {
  auto tagged = untag(value);
  if (!tagged || !(scale_factor > 0)) return std::nullopt;
  auto x = number(*tagged->body, "x");
  auto y = number(*tagged->body, "y");
  // Unlike sizes, coordinates may be negative, as on a monitor left of or above the primary one.
  if (!x || !y || !finite_in(*x, -kLargestExtent, kLargestExtent) ||
      !finite_in(*y, -kLargestExtent, kLargestExtent)) {
    return std::nullopt;
  }
  const double divisor = tagged->physical ? scale_factor : 1.0;
  return LogicalPoint{*x / divisor, *y / divisor};
}

}  // namespace tessary::host
