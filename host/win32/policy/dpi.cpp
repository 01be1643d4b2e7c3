/*
 * Chooses the DPI calls by what the running system offers, newest first, and converts between
 * logical and physical sizes. WindowDpi combines both conversions to keep a window's logical size
 * across a DPI change.
 */
#include "host/win32/policy/dpi.hpp"

#include <cmath>
#include <limits>

namespace tessary::host {

DpiAwarenessResult declare_dpi_awareness(const DpiAwarenessFunctions& f) {
  if (f.set_process_dpi_awareness_context) {
    // The newest function present decides alone: if both of its contexts are refused, the older
    // functions are not tried.
    if (f.set_process_dpi_awareness_context(DpiAwarenessContext::PerMonitorV2)) {
      return DpiAwarenessResult::PerMonitorV2;
    }
    if (f.set_process_dpi_awareness_context(DpiAwarenessContext::PerMonitor)) {
      return DpiAwarenessResult::PerMonitor;
    }
    return DpiAwarenessResult::Unaware;
  }
  if (f.set_process_dpi_awareness_per_monitor) {
    return f.set_process_dpi_awareness_per_monitor() ? DpiAwarenessResult::ProcessPerMonitor
                                                     : DpiAwarenessResult::Unaware;
  }
  if (f.set_process_dpi_aware) {
    return f.set_process_dpi_aware() ? DpiAwarenessResult::SystemAware
                                     : DpiAwarenessResult::Unaware;
  }
  return DpiAwarenessResult::Unaware;
}

std::uint32_t window_dpi(const WindowDpiFunctions& f) {
  if (f.dpi_for_window) {
    const std::uint32_t dpi = f.dpi_for_window();
    // GetDpiForWindow answers 0 for an invalid window; a zero DPI would make the scale useless.
    return dpi == 0 ? kBaseDpi : dpi;
  }
  if (f.dpi_for_monitor) return f.dpi_for_monitor().value_or(kBaseDpi);
  if (f.process_dpi_aware && f.logical_pixels_x && f.process_dpi_aware()) {
    const int dpi = f.logical_pixels_x();
    return dpi > 0 ? static_cast<std::uint32_t>(dpi) : kBaseDpi;
  }
  return kBaseDpi;
}

std::uint32_t physical_pixels(double logical, double scale) {
  const double value = std::round(logical * scale);
  if (!(value > 0)) return 0;  // also catches NaN
  // Converting a double outside the target's range is undefined behaviour, so large values stop at
  // the maximum before the cast.
  if (value >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(value);
}

PhysicalSize physical_size(double logical_width, double logical_height, double scale) {
  return {physical_pixels(logical_width, scale), physical_pixels(logical_height, scale)};
}

double logical_pixels(std::uint32_t physical, double scale) {
  return scale > 0 ? static_cast<double>(physical) / scale : static_cast<double>(physical);
}

PhysicalSize outer_for_client(PhysicalSize wanted, PhysicalSize outer, PhysicalSize client) {
  const auto side = [](std::uint32_t want, std::uint32_t out, std::uint32_t in) {
    // Signed 64-bit arithmetic lets the result go below zero before it is clamped. An outer width
    // of 816 around a client width of 800 is a frame of 16, so a wanted 1000 gives 1016.
    const std::int64_t size = std::int64_t{out} - in + want;
    return static_cast<std::uint32_t>(size < 0 ? 0 : size);
  };
  return {side(wanted.width, outer.width, client.width),
          side(wanted.height, outer.height, client.height)};
}

PhysicalSize WindowDpi::change(std::uint32_t new_dpi, PhysicalSize client) {
  // Taken before dpi_ is overwritten, since the client size was laid out at the old scale. From 96
  // to 144 DPI, a client of 800 by 600 becomes 1200 by 900.
  const double old_scale = scale();
  dpi_ = new_dpi == 0 ? kBaseDpi : new_dpi;
  return physical_size(logical_pixels(client.width, old_scale),
                       logical_pixels(client.height, old_scale), scale());
}

}  // namespace tessary::host
