/*
 * Turns call arguments into the windows, webviews and physical pixel values that handlers work
 * with, and turns sizes, positions and monitors back into JSON. Both geometry readers take the
 * same path: unwrap_unit finds the inner object and its unit, member fetches a number, and
 * to_pixels scales, rounds and range-checks it. A missing target or field is reported by an
 * exception, not replaced by a default.
 */
#include "modules/targets.hpp"

#include <cmath>
#include <limits>

#include "shell/shell.hpp"

namespace tessary::modules {
namespace {

// An empty label counts as absent; both select the fallback.
std::string label_argument(const Call& call, const std::string& fallback) {
  auto label = call.args.optional_string("label");
  return (!label || label->empty()) ? fallback : *label;
}

// The tagged forms carry their unit; a bare object is physical.
std::pair<const Json*, bool> unwrap_unit(const Json& value) {
  if (!value.is_object()) throw std::invalid_argument(unexpected_value(value, "a map"));
  // A tag counts only as the sole key. The returned pointer looks into value, which must outlive
  // it.
  if (value.size() == 1) {
    if (auto it = value.find("Physical"); it != value.end()) return {&*it, false};
    if (auto it = value.find("Logical"); it != value.end()) return {&*it, true};
  }
  return {&value, false};
}

double member(const Json& object, const char* name) {
  // unwrap_unit checked only the outer value, so {"Logical": 5} is refused here.
  if (!object.is_object()) throw std::invalid_argument(unexpected_value(object, "a map"));
  auto it = object.find(name);
  if (it == object.end()) throw std::invalid_argument(std::string("missing field `") + name + "`");
  return read_f64(*it);
}

template <typename T>
T to_pixels(double value, bool logical, double scale_factor, const char* name) {
  // Rounding comes before the range check: a width of -0.4 becomes zero and is accepted, -0.6
  // becomes -1 and is refused.
  const double physical = std::round(logical ? value * scale_factor : value);
  // This has to precede the cast, since converting a double beyond the range of T is undefined
  // behaviour.
  if (physical < static_cast<double>(std::numeric_limits<T>::min()) ||
      physical > static_cast<double>(std::numeric_limits<T>::max())) {
    throw std::invalid_argument(std::string("invalid value: `") + name + "` out of range");
  }
  return static_cast<T>(physical);
}

}  // namespace

NativeWindow& target_window(const Call& call, std::string* label_out) {
  const std::string label = label_argument(call, call.inv.window_label);
  NativeWindow* window = call.shell().window(label);
  if (!window) throw CommandError("window not found");
  // Written only on success, with the label actually used, so the caller also learns which
  // fallback was taken.
  if (label_out) *label_out = label;
  return *window;
}

NativeWebview& target_webview(const Call& call, std::string* label_out) {
  // The fallback is the calling webview's own label, not that of its window.
  const std::string label = label_argument(call, call.inv.webview_label);
  NativeWebview* webview = call.shell().webview(label);
  if (!webview) throw CommandError("webview not found");
  if (label_out) *label_out = label;
  return *webview;
}

Json size_json(PhysicalSize size) {
  return {{"width", size.width}, {"height", size.height}};
}
Json position_json(PhysicalPosition position) {
  return {{"x", position.x}, {"y", position.y}};
}

Json monitor_json(const Monitor& monitor) {
  Json out;
  // A monitor without a name still gets the key, with null.
  out["name"] = monitor.name ? Json(*monitor.name) : Json(nullptr);
  out["size"] = size_json(monitor.size);
  out["position"] = position_json(monitor.position);
  out["workArea"] = {{"position", position_json(monitor.work_area_position)},
                     {"size", size_json(monitor.work_area_size)}};
  out["scaleFactor"] = monitor.scale_factor;
  return out;
}

PhysicalSize read_size(const Json& value, double scale_factor) {
  auto [inner, logical] = unwrap_unit(value);
  return {to_pixels<std::uint32_t>(member(*inner, "width"), logical, scale_factor, "width"),
          to_pixels<std::uint32_t>(member(*inner, "height"), logical, scale_factor, "height")};
}

PhysicalPosition read_position(const Json& value, double scale_factor) {
  auto [inner, logical] = unwrap_unit(value);
  return {to_pixels<std::int32_t>(member(*inner, "x"), logical, scale_factor, "x"),
          to_pixels<std::int32_t>(member(*inner, "y"), logical, scale_factor, "y")};
}

}  // namespace tessary::modules
