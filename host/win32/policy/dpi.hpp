// Scaling on Windows: the process awareness chain, the window-DPI fallback chain and the
// logical/physical arithmetic. System functions come in as std::function; an empty one is a
// function the running system does not have.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/types.hpp"

namespace tessary::host {

enum class DpiAwarenessContext { PerMonitorV2, PerMonitor };

struct DpiAwarenessFunctions {
  std::function<bool(DpiAwarenessContext)> set_process_dpi_awareness_context;
  std::function<bool()> set_process_dpi_awareness_per_monitor;
  std::function<bool()> set_process_dpi_aware;
};

enum class DpiAwarenessResult {
  PerMonitorV2,
  PerMonitor,
  ProcessPerMonitor,  // SetProcessDpiAwareness
  SystemAware,        // SetProcessDPIAware
  Unaware,
};

DpiAwarenessResult declare_dpi_awareness(const DpiAwarenessFunctions& functions);

struct WindowDpiFunctions {
  std::function<std::uint32_t()> dpi_for_window;                  // GetDpiForWindow
  std::function<std::optional<std::uint32_t>()> dpi_for_monitor;  // nullopt when the call fails
  std::function<bool()> process_dpi_aware;                        // IsProcessDPIAware
  std::function<int()> logical_pixels_x;                          // GetDeviceCaps(LOGPIXELSX)
};

inline constexpr std::uint32_t kBaseDpi = 96;

std::uint32_t window_dpi(const WindowDpiFunctions& functions);
inline double scale_factor(std::uint32_t dpi) {
  return static_cast<double>(dpi == 0 ? kBaseDpi : dpi) / kBaseDpi;
}

// Logical to physical, to the nearest whole pixel.
std::uint32_t physical_pixels(double logical, double scale);
PhysicalSize physical_size(double logical_width, double logical_height, double scale);
double logical_pixels(std::uint32_t physical, double scale);

// The outer size that gives a window the client size `wanted`, from the outer and client sizes it
// has now: the frame is what the window really has around its client area, which after a scale
// change may differ from what the metrics for the new DPI predicted. Never below zero.
PhysicalSize outer_for_client(PhysicalSize wanted, PhysicalSize outer, PhysicalSize client);

// The DPI a window was last laid out for. When the system reports a new DPI (WM_DPICHANGED), the
// system's own DPI query already answers the new value, so the old one has to be remembered here.
class WindowDpi {
 public:
  explicit WindowDpi(std::uint32_t dpi = kBaseDpi) : dpi_(dpi == 0 ? kBaseDpi : dpi) {}
  std::uint32_t dpi() const { return dpi_; }
  double scale() const { return scale_factor(dpi_); }
  // Records `new_dpi` and answers the client size, in physical pixels at the new DPI, that keeps
  // the logical size `client` had at the previous one.
  PhysicalSize change(std::uint32_t new_dpi, PhysicalSize client);

 private:
  std::uint32_t dpi_;
};

}  // namespace tessary::host
