// Size and position arithmetic of a desktop window: limits from its definition, clamping, the
// centred place, and the size and position values of window commands.
#pragma once

#include <cstdint>
#include <optional>

#include "base/types.hpp"
#include "context/window_definition.hpp"

namespace tessary::host {

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// Client-area limits in logical pixels. A limit given for one dimension only leaves the other
// free (0 for a minimum, unbounded for a maximum).
struct SizeLimits {
  std::optional<LogicalSize> min;
  std::optional<LogicalSize> max;
  bool operator==(const SizeLimits&) const = default;
};

SizeLimits size_limits(const WindowDefinition& definition);

// The requested client size kept within the limits; a minimum wins over a smaller maximum.
LogicalSize clamp_size(LogicalSize requested, const SizeLimits& limits);

// Logical to physical pixels at a scale factor, to the nearest whole pixel.
std::uint32_t to_physical(double logical, double scale_factor);

// Top-left corner that centres a window of `outer` size in a monitor's work area. A window
// larger than the area is pinned to the area's top-left corner so its title bar stays reachable.
PhysicalPosition centred_position(PhysicalSize outer, PhysicalPosition area_position,
                                  PhysicalSize area_size);

// Values of window commands as the window module hands them on: {"width","height"} / {"x","y"} in
// physical pixels (the module has already turned a page's logical value into physical ones), or
// the tagged forms {"type":"Logical"|"Physical","data":{...}} and {"Logical":{...}} /
// {"Physical":{...}}. Results are logical at `scale_factor`, ready for the toolkit. Absent when
// the value has none of these forms, or a number that is not finite or outside the range a
// window can have.
std::optional<LogicalSize> parse_size_value(const Json& value, double scale_factor);
struct LogicalPoint {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPoint&) const = default;
};
std::optional<LogicalPoint> parse_position_value(const Json& value, double scale_factor);

}  // namespace tessary::host
