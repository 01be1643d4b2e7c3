/*
 * Translates window settings and the JSON values of window commands into the numbers Win32 and DWM
 * take, and computes window and web view rectangles. The functions share no mutable state; two
 * pairs chain, window_style_flags into window_style_bits and effects_value into backdrop_for.
 * Names are folded before a table lookup, so table keys must be written in folded form. Malformed
 * command values throw std::invalid_argument, except that color_value answers nullopt; a cursor or
 * effect Windows cannot show throws UnsupportedOnWindows.
 */
#include "host/win32/policy/win_window_style.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <utility>

namespace tessary::host {
namespace {

// Win32 constants, by value.
constexpr std::uint32_t kPopup = 0x80000000u;
constexpr std::uint32_t kCaption = 0x00C00000u;
constexpr std::uint32_t kSysMenu = 0x00080000u;
constexpr std::uint32_t kThickFrame = 0x00040000u;
constexpr std::uint32_t kMinimizeBox = 0x00020000u;
constexpr std::uint32_t kMaximizeBox = 0x00010000u;
constexpr std::uint32_t kClipChildren = 0x02000000u;
constexpr std::uint32_t kExTransparent = 0x00000020u;

// Lower case without '-', '_' and spaces: "nwse-resize", "NwseResize" and "nwse_resize" agree.
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    // std::tolower is undefined for negative values other than EOF, and a plain char above 127 can
    // be negative, hence the cast.
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

std::string in_backquotes(std::string_view text) {
  return "`" + std::string(text) + "`";
}

}  // namespace

// Does not set ignore_cursor_events, which stays false here; click-through has to be switched on
// in the flags afterwards.
WindowStyleFlags window_style_flags(const WindowDefinition& d) {
  WindowStyleFlags flags;
  flags.decorations = d.decorations;
  flags.resizable = d.resizable;
  flags.maximizable = d.maximizable;
  flags.minimizable = d.minimizable;
  flags.focusable = d.focusable;
  flags.always_on_top = d.always_on_top;
  return flags;
}

// With the default flags the style is caption, system menu, sizing frame and both buttons,
// 0x00CF0000, plus WS_CLIPCHILDREN, 0x02CF0000 in all. WS_CLIPCHILDREN and WS_EX_TOPMOST lie
// outside kManagedStyle and kManagedExStyle, so a change made through those masks does not touch
// them.
WindowStyleBits window_style_bits(const WindowStyleFlags& f) {
  WindowStyleBits bits;
  // A borderless window keeps its sizing frame and system menu: the frame gives the resize
  // border, the menu Alt+Space and the taskbar's window menu.
  std::uint32_t style =
      f.decorations ? (kCaption | kSysMenu | kThickFrame) : (kPopup | kThickFrame | kSysMenu);
  if (f.minimizable) style |= kMinimizeBox;
  // Maximizing is a kind of resizing: a window of fixed size has no maximize button.
  if (f.maximizable && f.resizable) style |= kMaximizeBox;
  // Both starting styles include the sizing frame, so a fixed-size window loses it here, with or
  // without decorations.
  if (!f.resizable) style &= ~kThickFrame;
  bits.style = style | kClipChildren;
  if (f.always_on_top) bits.ex_style |= kExTopmost;
  if (!f.focusable) bits.ex_style |= kExNoActivate;
  // Clicks pass through only a layered, transparent window.
  if (f.ignore_cursor_events) bits.ex_style |= kExLayered | kExTransparent;
  return bits;
}

// A linear search on the folded name: "nwse-resize" becomes "nwseresize" and gives 32642. Several
// names share one system cursor where Windows has no closer shape, as "grab" does with the hand.
std::uint16_t cursor_id(std::string_view name) {
  // IDC_ARROW 32512, IBEAM 32513, WAIT 32514, CROSS 32515, UPARROW 32516, SIZENWSE 32642,
  // SIZENESW 32643, SIZEWE 32644, SIZENS 32645, SIZEALL 32646, NO 32648, HAND 32649,
  // APPSTARTING 32650, HELP 32651.
  static constexpr std::array<std::pair<std::string_view, std::uint16_t>, 35> kCursors{{
      {"default", 32512},   {"arrow", 32512},      {"contextmenu", 32512},  {"cell", 32515},
      {"crosshair", 32515}, {"text", 32513},       {"verticaltext", 32513}, {"wait", 32514},
      {"progress", 32650},  {"help", 32651},       {"hand", 32649},         {"pointer", 32649},
      {"grab", 32649},      {"grabbing", 32646},   {"move", 32646},         {"allscroll", 32646},
      {"alias", 32512},     {"copy", 32512},       {"notallowed", 32648},   {"nodrop", 32648},
      {"eresize", 32644},   {"wresize", 32644},    {"ewresize", 32644},     {"colresize", 32644},
      {"nresize", 32645},   {"sresize", 32645},    {"nsresize", 32645},     {"rowresize", 32645},
      {"neresize", 32643},  {"swresize", 32643},   {"neswresize", 32643},   {"nwresize", 32642},
      {"seresize", 32642},  {"nwseresize", 32642}, {"uparrow", 32516},
  }};
  const std::string key = folded(name);
  for (const auto& [cursor, id] : kCursors) {
    if (key == cursor) return id;
  }
  throw UnsupportedOnWindows("Windows has no cursor icon " + in_backquotes(name));
}

// Takes three or four integers from 0 to 255; a negative number, a fraction or a larger value
// makes the whole colour nullopt rather than being clamped.
std::optional<Color> color_value(const Json& value) {
  if (!value.is_array() || value.size() < 3 || value.size() > 4) return std::nullopt;
  // Alpha starts at 255, so a three-part value is opaque: [255, 128, 0] gives {255, 128, 0, 255}.
  std::array<std::uint8_t, 4> parts{0, 0, 0, 255};
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_number_unsigned() || value[i].get<std::uint64_t>() > 255) return std::nullopt;
    parts[i] = static_cast<std::uint8_t>(value[i].get<std::uint64_t>());
  }
  return Color{parts[0], parts[1], parts[2], parts[3]};
}

// Red goes in the lowest byte and alpha is dropped: {255, 128, 0} gives 0x000080FF.
std::uint32_t colorref(const Color& c) {
  return std::uint32_t{c.r} | (std::uint32_t{c.g} << 8) | (std::uint32_t{c.b} << 16);
}

Color webview_background(const Color& c) {
  // The runtime refuses partial transparency: anything but fully transparent shows opaque.
  return {c.r, c.g, c.b, static_cast<std::uint8_t>(c.a == 0 ? 0 : 255)};
}

// The number is read first because it decides the default status. {"progress": 41.6} gives state 2
// with 42, while {"status": "indeterminate", "progress": 50} gives state 1 and no value. A bad
// `progress` throws even when the status would not show it.
TaskbarProgress taskbar_progress(const Json& value) {
  // TBPF_NOPROGRESS 0, INDETERMINATE 1, NORMAL 2, ERROR 4, PAUSED 8.
  TaskbarProgress out;
  if (value.is_null()) return out;
  if (!value.is_object()) throw std::invalid_argument("a progress bar state is an object");
  std::optional<std::uint64_t> progress;
  if (auto it = value.find("progress"); it != value.end() && !it->is_null()) {
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0) {
      throw std::invalid_argument("`progress` is a number from 0 to 100");
    }
    // Rounding comes before the cap: 99.6 becomes 100, and 250 is cut to 100. Negative numbers
    // were refused above, so -0.2 is an error and not 0.
    progress =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(std::llround(it->get<double>())), 100);
  }
  std::string status = progress ? "normal" : "none";
  if (auto it = value.find("status"); it != value.end() && !it->is_null()) {
    if (!it->is_string()) throw std::invalid_argument("`status` is a text");
    status = folded(it->get_ref<const std::string&>());
  }
  static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 5> kStates{
      {{"none", 0}, {"indeterminate", 1}, {"normal", 2}, {"error", 4}, {"paused", 8}}};
  for (const auto& [name, state] : kStates) {
    if (status != name) continue;
    out.state = state;
    // An empty or indeterminate bar has no value to show.
    if (state != 0 && state != 1) out.progress = progress.value_or(0);
    return out;
  }
  throw std::invalid_argument("unknown progress bar status " + in_backquotes(status) +
                              ", expected one of `none` `normal` `indeterminate` `paused` `error`");
}

// Walks the caller's list in order, skipping names the table lacks: {"blur", "micaDark"} gives
// type 2 with the dark theme. The caller's order decides, not the table's.
Backdrop backdrop_for(const WindowEffects& effects, std::uint32_t build) {
  // DWMSBT_NONE 1, MAINWINDOW 2 (mica), TRANSIENTWINDOW 3 (acrylic), TABBEDWINDOW 4.
  struct Known {
    std::string_view name;
    std::uint32_t type;
    std::optional<Theme> theme;
  };
  static constexpr std::array<Known, 7> kEffects{{
      {"mica", 2, std::nullopt},
      {"micadark", 2, Theme::Dark},
      {"micalight", 2, Theme::Light},
      {"acrylic", 3, std::nullopt},
      {"tabbed", 4, std::nullopt},
      {"tabbeddark", 4, Theme::Dark},
      {"tabbedlight", 4, Theme::Light},
  }};
  Backdrop out;
  if (effects.effects.empty()) return out;
  for (const std::string& effect : effects.effects) {
    const std::string key = folded(effect);
    for (const Known& known : kEffects) {
      if (key != known.name) continue;
      // The build is tested only once a name has matched, so the error can name the effect. On an
      // older build the first known effect throws and later entries are not tried.
      if (build < kBackdropMinimumBuild) {
        throw UnsupportedOnWindows("the window effect " + in_backquotes(effect) +
                                   " needs Windows 11 build 22621 or later");
      }
      out.type = known.type;
      out.theme = known.theme;
      return out;
    }
  }
  throw UnsupportedOnWindows(
      "none of the window effects is available on Windows (it has `mica`, `micaDark`, "
      "`micaLight`, `acrylic`, `tabbed`, `tabbedDark` and `tabbedLight`)");
}

// Reads only the `effects` key and keeps the names as written; backdrop_for folds them and decides
// which are known. A missing or null key gives an empty list, which removes the backdrop.
WindowEffects effects_value(const Json& value) {
  WindowEffects out;
  if (value.is_null()) return out;
  if (!value.is_object()) throw std::invalid_argument("window effects are an object");
  auto it = value.find("effects");
  if (it == value.end() || it->is_null()) return out;
  if (!it->is_array()) throw std::invalid_argument("`effects` is a list of names");
  for (const auto& name : *it) {
    if (!name.is_string()) throw std::invalid_argument("`effects` is a list of names");
    out.effects.push_back(name.get<std::string>());
  }
  return out;
}

std::optional<std::uint32_t> resize_hit_test(std::string_view direction) {
  // HTLEFT 10, HTRIGHT 11, HTTOP 12, HTTOPLEFT 13, HTTOPRIGHT 14, HTBOTTOM 15, HTBOTTOMLEFT 16,
  // HTBOTTOMRIGHT 17.
  static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 8> kEdges{{
      {"west", 10},
      {"east", 11},
      {"north", 12},
      {"northwest", 13},
      {"northeast", 14},
      {"south", 15},
      {"southwest", 16},
      {"southeast", 17},
  }};
  // Folding also drops separators, so "north-west" matches "northwest" and gives 13.
  const std::string key = folded(direction);
  for (const auto& [name, code] : kEdges) {
    if (key == name) return code;
  }
  return std::nullopt;
}

SizeLimits size_constraints_value(const Json& value) {
  // Larger than any screen, as the other window limits; also the free side of a maximum.
  constexpr double kLargest = 1 << 20;
  if (value.is_null()) return {};
  if (!value.is_object()) throw std::invalid_argument("size constraints are an object");
  // Tells an absent side from a given one: missing or null is nullopt, while 0 is a real value.
  // Sizes above kLargest are cut to it.
  const auto side = [&](const char* key) -> std::optional<double> {
    auto it = value.find(key);
    if (it == value.end() || it->is_null()) return std::nullopt;
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0) {
      throw std::invalid_argument(std::string("`") + key + "` is a size in pixels");
    }
    return std::min(it->get<double>(), kLargest);
  };
  const auto min_w = side("minWidth"), min_h = side("minHeight");
  const auto max_w = side("maxWidth"), max_h = side("maxHeight");
  SizeLimits limits;
  // One given side is enough to set a limit, and the other gets a value that does not restrict it.
  // {"minWidth": 400} gives a minimum of 400 by 0 and no maximum; {"maxHeight": 600} gives a
  // maximum of 1048576 by 600.
  if (min_w || min_h) limits.min = LogicalSize{min_w.value_or(0), min_h.value_or(0)};
  if (max_w || max_h) limits.max = LogicalSize{max_w.value_or(kLargest), max_h.value_or(kLargest)};
  return limits;
}

// Shrinks the frame to the room left after the margin, then moves it. In an area at 0, 0 of 1920
// by 1040 with a margin of 10 by 10, an 800 by 600 frame at 1800, 900 keeps its size and moves to
// 1110, 430. The sums use 64 bits because signed positions are mixed with unsigned sizes.
PhysicalRect keep_within(PhysicalRect frame, PhysicalRect area, PhysicalSize margin) {
  const std::int64_t room_w =
      std::max<std::int64_t>(0, std::int64_t{area.width} - std::int64_t{margin.width});
  const std::int64_t room_h =
      std::max<std::int64_t>(0, std::int64_t{area.height} - std::int64_t{margin.height});
  // The size must be cut before max_left and max_top are worked out, since they depend on it. A
  // margin larger than the area leaves no room, and the size becomes 0.
  frame.width = static_cast<std::uint32_t>(std::min<std::int64_t>(frame.width, room_w));
  frame.height = static_cast<std::uint32_t>(std::min<std::int64_t>(frame.height, room_h));
  const std::int64_t max_left = std::int64_t{area.left} + room_w - frame.width;
  const std::int64_t max_top = std::int64_t{area.top} + room_h - frame.height;
  // std::clamp requires its low bound not to exceed its high one, which the inner max guarantees.
  frame.left = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(frame.left, area.left, std::max<std::int64_t>(area.left, max_left)));
  frame.top = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(frame.top, area.top, std::max<std::int64_t>(area.top, max_top)));
  return frame;
}

// Scales position and size by the ratio of the client areas: bounds at 100, 50 of 400 by 300,
// going from 800 by 600 to 1200 by 900, become 150, 75 of 600 by 450. Each number is rounded by
// itself, with halves going away from zero.
PhysicalRect auto_resized(PhysicalRect bounds, PhysicalSize from, PhysicalSize to) {
  // A minimized window has an empty client area; the bounds wait for the restored one.
  if (from.width == 0 || from.height == 0 || to.width == 0 || to.height == 0) return bounds;
  const double sx = static_cast<double>(to.width) / from.width;
  const double sy = static_cast<double>(to.height) / from.height;
  const auto scale = [](double v, double s) { return std::llround(v * s); };
  return {static_cast<std::int32_t>(scale(bounds.left, sx)),
          static_cast<std::int32_t>(scale(bounds.top, sy)),
          static_cast<std::uint32_t>(scale(bounds.width, sx)),
          static_cast<std::uint32_t>(scale(bounds.height, sy))};
}

}  // namespace tessary::host
