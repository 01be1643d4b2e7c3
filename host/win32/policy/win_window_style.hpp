// What a native window on Windows shows for its settings and window commands: style bits, cursor
// ids, colours, taskbar progress, backdrop effects, resize edges, size constraints, keeping a
// window on its monitor. The values are those of the Win32 constants; this header does not need
// <windows.h>, so every decision is testable on any platform.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "context/window_definition.hpp"
#include "host/window_geometry.hpp"

namespace tessary::host {

// A window setting or command that Windows cannot carry out; its text is the call's error.
class UnsupportedOnWindows : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The style-related settings a window has right now.
struct WindowStyleFlags {
  bool decorations = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool focusable = true;
  bool always_on_top = false;
  bool ignore_cursor_events = false;
};
WindowStyleFlags window_style_flags(const WindowDefinition& definition);

struct WindowStyleBits {
  std::uint32_t style = 0;     // GWL_STYLE
  std::uint32_t ex_style = 0;  // GWL_EXSTYLE
};
WindowStyleBits window_style_bits(const WindowStyleFlags& flags);
// The bits window_style_bits decides; a change replaces these and keeps every other bit.
inline constexpr std::uint32_t kManagedStyle =
    0x80000000u /* WS_POPUP */ | 0x00CF0000u /* WS_OVERLAPPEDWINDOW */;
inline constexpr std::uint32_t kManagedExStyle = 0x08000000u /* WS_EX_NOACTIVATE */ |
                                                 0x00080000u /* WS_EX_LAYERED */ |
                                                 0x00000020u /* WS_EX_TRANSPARENT */;
inline constexpr std::uint32_t kExTopmost = 0x00000008u;     // WS_EX_TOPMOST
inline constexpr std::uint32_t kExLayered = 0x00080000u;     // WS_EX_LAYERED
inline constexpr std::uint32_t kExNoActivate = 0x08000000u;  // WS_EX_NOACTIVATE

// The system cursor (an IDC_ id) for a cursor icon name such as "default", "text", "pointer" or
// "nwseResize"; names compare without case, hyphens and underscores. Throws UnsupportedOnWindows
// for a name Windows has no cursor for.
std::uint16_t cursor_id(std::string_view name);

// Colours: a [r, g, b, a] value of a window command; COLORREF; the web view's background, whose
// alpha the runtime takes only as fully transparent or opaque.
std::optional<Color> color_value(const Json& value);
std::uint32_t colorref(const Color& color);
Color webview_background(const Color& color);

// Taskbar progress (ITaskbarList3): {"status": "none"|"normal"|"indeterminate"|"paused"|"error",
// "progress": 0..100}; null clears it. A progress without a status shows as normal.
struct TaskbarProgress {
  std::uint32_t state = 0;                // TBPF_ flags
  std::optional<std::uint64_t> progress;  // out of 100, when the state shows a value
};
TaskbarProgress taskbar_progress(const Json& value);  // throws std::invalid_argument

// Backdrop effects (DWMWA_SYSTEMBACKDROP_TYPE, Windows 11 build 22621 and later).
struct Backdrop {
  std::uint32_t type = 1;      // DWMSBT_NONE
  std::optional<Theme> theme;  // the dark or light variant asked for by the effect's name
};
inline constexpr std::uint32_t kBackdropTypeAttribute = 38;
inline constexpr std::uint32_t kBackdropMinimumBuild = 22621;
// The first effect of the list that Windows has decides; an empty list removes the backdrop.
// Throws UnsupportedOnWindows when none is known here or the system build is too old.
Backdrop backdrop_for(const WindowEffects& effects, std::uint32_t build);
// The effects record of a window command value ({"effects": [...], ...}); null is no effects.
WindowEffects effects_value(const Json& value);  // throws std::invalid_argument

// The hit-test code (HT*) whose system resize start_resize_dragging begins, for a direction such
// as "east" or "northwest" (any case). Absent for anything else.
std::optional<std::uint32_t> resize_hit_test(std::string_view direction);

// set_size_constraints: {"minWidth", "minHeight", "maxWidth", "maxHeight"}, logical pixels; a
// missing or null key leaves that side free. Throws std::invalid_argument for other values.
SizeLimits size_constraints_value(const Json& value);

// preventOverflow: the outer frame moved (and, when larger, shrunk) so that it stays inside the
// work area, keeping `margin` physical pixels from its right and bottom edges as well.
struct PhysicalRect {
  std::int32_t left = 0, top = 0;
  std::uint32_t width = 0, height = 0;
  bool operator==(const PhysicalRect&) const = default;
};
PhysicalRect keep_within(PhysicalRect frame, PhysicalRect work_area, PhysicalSize margin);

// A web view placed at `bounds` in a client area that changes from `from` to `to`: with automatic
// resizing it keeps its share of the client area. An empty client area on either side changes
// nothing.
PhysicalRect auto_resized(PhysicalRect bounds, PhysicalSize from, PhysicalSize to);

}  // namespace tessary::host
