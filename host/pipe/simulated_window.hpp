// The state of a window that exists only in the test host: what a desktop would do to a window
// when the shell or the user changes it, kept as plain data so it can be checked without a screen.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "context/window_definition.hpp"
#include "shell/backend.hpp"

namespace tessary::host {

// The simulated desktop: monitors in physical pixels, the first one primary.
std::vector<Monitor> simulated_monitors();

// Frame around the client area of a decorated window, in physical pixels at scale 1: the sizes
// of a standard resizable frame on Windows 10 (8-pixel borders, 31-pixel caption).
struct FrameInsets {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
FrameInsets frame_insets(bool decorated, double scale_factor);

// What changed as a result of one operation; the backend reports each item to the observer in
// the order a desktop would: move, resize, focus, theme.
struct WindowChanges {
  std::optional<PhysicalPosition> moved;
  std::optional<PhysicalSize> resized;
  std::optional<bool> focus;
  std::optional<Theme> theme;
  std::optional<double> scale;  // the new scale factor; `resized` then holds the new inner size
};

class SimulatedWindow {
 public:
  // The window opens on the first monitor.
  SimulatedWindow(const WindowDefinition& definition, std::vector<Monitor> monitors);

  const WindowState& state() const { return state_; }

  // One window command by name with its "value" argument. Unknown commands change nothing.
  WindowChanges apply(std::string_view command, const Json& value);

  // Events from the simulated user or system.
  WindowChanges resize(PhysicalSize inner);
  // Moving the window's centre onto another monitor takes that monitor's scale factor.
  WindowChanges move(PhysicalPosition outer);
  WindowChanges set_focused(bool focused);
  WindowChanges set_theme(Theme theme);
  WindowChanges set_scale(double scale_factor);

 private:
  PhysicalSize clamp(PhysicalSize inner) const;
  void place(PhysicalPosition outer, PhysicalSize inner);
  WindowChanges set_bounds(PhysicalPosition outer, PhysicalSize inner);
  PhysicalSize physical(double width, double height) const;
  void follow_monitor(WindowChanges& changes);

  WindowState state_;
  std::vector<Monitor> monitors_;
  Monitor monitor_;  // the one that holds the window's centre
  // Size limits in logical pixels, applied at the current scale.
  std::optional<double> min_width_, min_height_, max_width_, max_height_;
  // Bounds to return to from maximized or full-screen.
  std::optional<std::pair<PhysicalPosition, PhysicalSize>> restore_;
  std::optional<Theme> forced_theme_;
  Theme system_theme_ = Theme::Light;
};

// Reads a size or position value in the forms pages send: {"Physical": {...}}, {"Logical":
// {...}}, {"type": "Physical"|"Logical", ...} or a bare object (physical). Returns nullopt for
// anything else.
struct PixelPair {
  double a = 0, b = 0;
  bool logical = false;
};
std::optional<PixelPair> read_pixel_pair(const Json& value, const char* first, const char* second);

}  // namespace tessary::host
