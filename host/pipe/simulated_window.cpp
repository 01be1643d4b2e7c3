/*
 * Works out how a desktop window would react to commands and user events, purely as arithmetic on
 * a stored state. Geometry changes go through place(), which derives all four position and size
 * values from an outer position and a client size, and set_bounds() compares before and after to
 * find what to report. The methods return these changes and call no observer; passing them on is
 * the caller's part. Limits are kept in logical pixels and state in physical ones, so the current
 * scale factor links the two. There is no locking here.
 */
#include "host/pipe/simulated_window.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessary::host {
namespace {

// Rounds halves away from zero and limits the result to the int32 range, so 46.5 gives 47.
std::int32_t round_i32(double v) {
  return static_cast<std::int32_t>(
      std::clamp(std::lround(v), static_cast<long>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<long>(std::numeric_limits<std::int32_t>::max())));
}

std::uint32_t round_u32(double v) {
  // The negated test sends NaN to zero along with negative values.
  if (!(v > 0)) return 0;
  return static_cast<std::uint32_t>(
      std::min(std::llround(v), static_cast<long long>(std::numeric_limits<std::uint32_t>::max())));
}

const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::optional<bool> read_bool(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  return std::nullopt;
}

}  // namespace

// The monitors stand side by side: the second begins at x = 1920, where the first ends. Their
// different scale factors make a move from one to the other change the scale as well. The first
// entry is the one where windows start.
std::vector<Monitor> simulated_monitors() {
  Monitor primary;
  primary.name = "\\\\.\\DISPLAY1";
  primary.size = {1920, 1080};
  primary.position = {0, 0};
  primary.work_area_position = {0, 0};
  primary.work_area_size = {1920, 1040};  // a 40-pixel taskbar at the bottom
  primary.scale_factor = 1.0;

  Monitor second;
  second.name = "\\\\.\\DISPLAY2";
  second.size = {2560, 1440};
  second.position = {1920, 0};
  second.work_area_position = {1920, 0};
  second.work_area_size = {2560, 1440};
  second.scale_factor = 1.5;
  return {primary, second};
}

// Three insets share one rounded border, and the second includes the caption. At scale 1 they are
// 8 and 31; at 1.5 they are 12 and 47.
FrameInsets frame_insets(bool decorated, double scale_factor) {
  if (!decorated) return {};
  const auto border = round_i32(8 * scale_factor);
  return {border, round_i32(31 * scale_factor), border, border};
}

// Accepts a pair wrapped in "Physical" or "Logical", a flat pair with a "type" text, or a bare
// pair, which counts as physical. An unknown type text, a missing member or a number that is not
// finite gives nullopt, so that callers can ignore the command.
std::optional<PixelPair> read_pixel_pair(const Json& value, const char* first, const char* second) {
  const Json* body = &value;
  bool logical = false;
  if (const Json* p = member(value, "Physical")) {
    body = p;
  } else if (const Json* l = member(value, "Logical")) {
    body = l;
    logical = true;
  } else if (const Json* type = member(value, "type"); type && type->is_string()) {
    if (*type == "Logical") {
      logical = true;
    } else if (*type != "Physical") {
      return std::nullopt;
    }
  }
  const Json* a = member(*body, first);
  const Json* b = member(*body, second);
  if (!a || !b || !a->is_number() || !b->is_number()) return std::nullopt;
  const double av = a->get<double>();
  const double bv = b->get<double>();
  if (!std::isfinite(av) || !std::isfinite(bv)) return std::nullopt;
  return PixelPair{av, bv, logical};
}

// Fills in scale and decoration before any geometry, because the size and frame calculations read
// them from the state. An empty monitor list makes at(0) throw. Changes made during construction
// are not reported.
SimulatedWindow::SimulatedWindow(const WindowDefinition& definition, std::vector<Monitor> monitors)
    : monitors_(std::move(monitors)),
      monitor_(monitors_.at(0)),
      min_width_(definition.min_width),
      min_height_(definition.min_height),
      max_width_(definition.max_width),
      max_height_(definition.max_height),
      forced_theme_(definition.theme) {
  const Monitor& monitor = monitor_;
  state_.title = definition.title;
  state_.scale_factor = monitor.scale_factor;
  state_.theme = forced_theme_.value_or(system_theme_);
  state_.decorated = definition.decorations;
  state_.resizable = definition.resizable;
  state_.maximizable = definition.maximizable;
  state_.minimizable = definition.minimizable;
  state_.closable = definition.closable;
  state_.visible = definition.visible;
  state_.always_on_top = definition.always_on_top;
  state_.focused = definition.visible && definition.focus && definition.focusable;

  const PhysicalSize inner = clamp(physical(definition.width, definition.height));
  const FrameInsets f = frame_insets(state_.decorated, state_.scale_factor);
  PhysicalPosition outer{round_i32(96 * state_.scale_factor), round_i32(96 * state_.scale_factor)};
  // Centring wins over a given position, and a position counts only if both coordinates are
  // present. An outer size of 816 by 639 on the 1920 by 1040 work area lands at 552, 200.
  if (definition.center) {
    const auto outer_w = static_cast<std::int64_t>(inner.width) + f.left + f.right;
    const auto outer_h = static_cast<std::int64_t>(inner.height) + f.top + f.bottom;
    outer.x = static_cast<std::int32_t>(monitor.work_area_position.x +
                                        (monitor.work_area_size.width - outer_w) / 2);
    outer.y = static_cast<std::int32_t>(monitor.work_area_position.y +
                                        (monitor.work_area_size.height - outer_h) / 2);
  } else if (definition.x && definition.y) {
    outer = {round_i32(*definition.x * state_.scale_factor),
             round_i32(*definition.y * state_.scale_factor)};
  }
  place(outer, inner);
  // If both flags are set, fullscreen comes second and replaces maximized, while the bounds saved
  // for restoring stay the normal ones from above.
  if (definition.maximized) apply("maximize", nullptr);
  if (definition.fullscreen) apply("set_fullscreen", true);
}

PhysicalSize SimulatedWindow::physical(double width, double height) const {
  return {round_u32(width * state_.scale_factor), round_u32(height * state_.scale_factor)};
}

// Limits are scaled and rounded before use: a minimum of 401 at scale 1.5 becomes 602. The minimum
// is applied last, so it wins if it is larger than the maximum.
PhysicalSize SimulatedWindow::clamp(PhysicalSize inner) const {
  const double s = state_.scale_factor;
  auto limit = [s](std::uint32_t v, const std::optional<double>& lo,
                   const std::optional<double>& hi) {
    double out = v;
    if (hi) out = std::min(out, std::round(*hi * s));
    if (lo) out = std::max(out, std::round(*lo * s));
    return round_u32(out);
  };
  return {limit(inner.width, min_width_, max_width_),
          limit(inner.height, min_height_, max_height_)};
}

void SimulatedWindow::place(PhysicalPosition outer, PhysicalSize inner) {
  const FrameInsets f = frame_insets(state_.decorated, state_.scale_factor);
  state_.outer_position = outer;
  state_.inner_position = {outer.x + f.left, outer.y + f.top};
  state_.inner_size = inner;
  state_.outer_size = {inner.width + static_cast<std::uint32_t>(f.left + f.right),
                       inner.height + static_cast<std::uint32_t>(f.top + f.bottom)};
}

// Sets the bounds as given, without applying limits; callers clamp first where they want them.
// Equal values leave their change empty, and a difference in outer size alone is not reported.
WindowChanges SimulatedWindow::set_bounds(PhysicalPosition outer, PhysicalSize inner) {
  WindowChanges changes;
  const auto old_outer = state_.outer_position;
  const auto old_inner = state_.inner_size;
  place(outer, inner);
  if (state_.outer_position != old_outer) changes.moved = state_.outer_position;
  if (state_.inner_size != old_inner) changes.resized = state_.inner_size;
  return changes;
}

WindowChanges SimulatedWindow::resize(PhysicalSize inner) {
  // A desktop enforces the tracking limits while the user drags an edge.
  return set_bounds(state_.outer_position, clamp(inner));
}

// The one operation that can switch monitors; a resize leaves the current monitor as it was.
WindowChanges SimulatedWindow::move(PhysicalPosition outer) {
  WindowChanges changes = set_bounds(outer, state_.inner_size);
  follow_monitor(changes);
  return changes;
}

// Picks the monitor that contains the centre of the outer rectangle. Right and bottom edges are
// exclusive, so a centre at x = 1920 belongs to the second monitor alone. A centre outside all of
// them keeps the previous one. Sums use 64 bits to avoid overflow near the int32 limits.
void SimulatedWindow::follow_monitor(WindowChanges& changes) {
  const std::int64_t cx = std::int64_t{state_.outer_position.x} + state_.outer_size.width / 2;
  const std::int64_t cy = std::int64_t{state_.outer_position.y} + state_.outer_size.height / 2;
  for (const Monitor& m : monitors_) {
    const bool inside = cx >= m.position.x && cy >= m.position.y &&
                        cx < std::int64_t{m.position.x} + m.size.width &&
                        cy < std::int64_t{m.position.y} + m.size.height;
    if (!inside || m.position == monitor_.position) continue;
    monitor_ = m;
    if (m.scale_factor != state_.scale_factor) {
      const WindowChanges scaled = set_scale(m.scale_factor);
      // Copied one by one so that the move already recorded in changes is kept.
      changes.scale = scaled.scale;
      changes.resized = scaled.resized;
    }
    return;
  }
}

WindowChanges SimulatedWindow::set_focused(bool focused) {
  WindowChanges changes;
  if (state_.focused != focused) {
    state_.focused = focused;
    changes.focus = focused;
  }
  return changes;
}

WindowChanges SimulatedWindow::set_theme(Theme theme) {
  // A system change re-decides only windows without a forced theme.
  system_theme_ = theme;
  WindowChanges changes;
  const Theme next = forced_theme_.value_or(system_theme_);
  if (next != state_.theme) {
    state_.theme = next;
    changes.theme = next;
  }
  return changes;
}

// Keeps the outer position and the logical size: 1200 by 900 at 1.5 is 800 by 600 logical, which
// becomes 1600 by 1200 at 2. The logical size must be computed before the factor is replaced. A
// factor that is not positive and finite changes nothing.
WindowChanges SimulatedWindow::set_scale(double scale_factor) {
  WindowChanges changes;
  if (!(scale_factor > 0) || !std::isfinite(scale_factor)) return changes;
  // The logical client size stays; the physical size follows the new factor.
  const double logical_w = state_.inner_size.width / state_.scale_factor;
  const double logical_h = state_.inner_size.height / state_.scale_factor;
  state_.scale_factor = scale_factor;
  place(state_.outer_position, physical(logical_w, logical_h));
  changes.scale = scale_factor;
  changes.resized = state_.inner_size;
  return changes;
}

// Carries out one shell command and returns what an observer should hear. Unknown commands and
// values of the wrong kind are ignored and give no changes. Flags such as the title or visibility
// are set without being reported.
WindowChanges SimulatedWindow::apply(std::string_view command, const Json& value) {
  WindowChanges changes;
  auto flag = [&](bool& field) {
    if (auto b = read_bool(value)) field = *b;
  };
  auto restore_bounds = [&]() {
    // With nothing saved, the window stays where it is.
    if (!restore_) return changes;
    auto [outer, inner] = *restore_;
    restore_.reset();
    return set_bounds(outer, inner);
  };
  auto fill_area = [&](PhysicalPosition pos, PhysicalSize size, bool with_frame) {
    // Bounds are saved once, when the window leaves its normal state. Going from maximized to
    // fullscreen therefore keeps the normal bounds, not the maximized ones.
    if (!restore_) restore_ = {state_.outer_position, state_.inner_size};
    const FrameInsets f = frame_insets(with_frame && state_.decorated, state_.scale_factor);
    // The client size is what is left of the area after the frame, so the outer rectangle fills
    // the area exactly. Signed 64-bit values let a small area come out negative and then be raised
    // to zero.
    const auto w = static_cast<std::int64_t>(size.width) - f.left - f.right;
    const auto h = static_cast<std::int64_t>(size.height) - f.top - f.bottom;
    return set_bounds(pos, {static_cast<std::uint32_t>(std::max<std::int64_t>(w, 0)),
                            static_cast<std::uint32_t>(std::max<std::int64_t>(h, 0))});
  };

  if (command == "set_title") {
    if (value.is_string()) state_.title = value.get<std::string>();
  } else if (command == "set_size") {
    if (auto p = read_pixel_pair(value, "width", "height")) {
      const PhysicalSize size =
          p->logical ? physical(p->a, p->b) : PhysicalSize{round_u32(p->a), round_u32(p->b)};
      changes = set_bounds(state_.outer_position, clamp(size));
    }
  } else if (command == "set_position") {
    if (auto p = read_pixel_pair(value, "x", "y")) {
      const double s = p->logical ? state_.scale_factor : 1.0;
      changes = move({round_i32(p->a * s), round_i32(p->b * s)});
    }
  } else if (command == "set_min_size" || command == "set_max_size") {
    const bool min = command == "set_min_size";
    auto& w = min ? min_width_ : max_width_;
    auto& h = min ? min_height_ : max_height_;
    // Null removes both limits, while an unreadable value keeps the old ones. A physical limit is
    // stored as logical: 900 at scale 1.5 is kept as 600. The present size is then clamped again,
    // so a new limit takes effect at once.
    if (value.is_null()) {
      w.reset();
      h.reset();
    } else if (auto p = read_pixel_pair(value, "width", "height")) {
      const double s = p->logical ? 1.0 : 1.0 / state_.scale_factor;
      w = p->a * s;
      h = p->b * s;
    }
    changes = set_bounds(state_.outer_position, clamp(state_.inner_size));
  } else if (command == "center") {
    const auto& m = monitor_;
    // The 64-bit cast keeps the difference signed, so a window larger than the work area gets a
    // negative offset and sticks out on both sides.
    changes = move(
        {static_cast<std::int32_t>(
             m.work_area_position.x +
             (static_cast<std::int64_t>(m.work_area_size.width) - state_.outer_size.width) / 2),
         static_cast<std::int32_t>(
             m.work_area_position.y +
             (static_cast<std::int64_t>(m.work_area_size.height) - state_.outer_size.height) / 2)});
  } else if (command == "maximize" ||
             ((command == "toggle_maximize" || command == "internal_toggle_maximize") &&
              !state_.maximized)) {
    // A toggle reaches this branch when the window is not maximized, and the next branch
    // otherwise. In fullscreen it has no effect.
    if (!state_.maximized && !state_.fullscreen) {
      changes = fill_area(monitor_.work_area_position, monitor_.work_area_size, true);
      state_.maximized = true;
    }
  } else if (command == "unmaximize" || command == "toggle_maximize" ||
             command == "internal_toggle_maximize") {
    if (state_.maximized) {
      state_.maximized = false;
      changes = restore_bounds();
    }
  } else if (command == "minimize") {
    state_.minimized = true;
  } else if (command == "unminimize") {
    state_.minimized = false;
  } else if (command == "set_fullscreen") {
    if (auto b = read_bool(value); b && *b != state_.fullscreen) {
      if (*b) {
        changes = fill_area(monitor_.position, monitor_.size, false);
        state_.fullscreen = true;
        // Leaving fullscreen later returns to the normal bounds, even if the window was maximized
        // before.
        state_.maximized = false;
      } else {
        state_.fullscreen = false;
        changes = restore_bounds();
      }
    }
  } else if (command == "show") {
    state_.visible = true;
  } else if (command == "hide") {
    state_.visible = false;
    // A hidden window gives up the focus; showing it again does not give the focus back.
    changes = set_focused(false);
  } else if (command == "set_focus") {
    state_.minimized = false;
    changes = set_focused(true);
  } else if (command == "set_theme") {
    // Null returns the window to the system theme. Any other unrecognised value leaves the forced
    // theme as it was.
    if (value.is_null()) {
      forced_theme_.reset();
    } else if (value == "dark" || value == "Dark") {
      forced_theme_ = Theme::Dark;
    } else if (value == "light" || value == "Light") {
      forced_theme_ = Theme::Light;
    }
    const Theme next = forced_theme_.value_or(system_theme_);
    if (next != state_.theme) {
      state_.theme = next;
      changes.theme = next;
    }
  } else if (command == "set_resizable") {
    flag(state_.resizable);
  } else if (command == "set_maximizable") {
    flag(state_.maximizable);
  } else if (command == "set_minimizable") {
    flag(state_.minimizable);
  } else if (command == "set_closable") {
    flag(state_.closable);
  } else if (command == "set_enabled") {
    flag(state_.enabled);
  } else if (command == "set_always_on_top") {
    flag(state_.always_on_top);
  } else if (command == "set_decorations") {
    if (auto b = read_bool(value); b && *b != state_.decorated) {
      state_.decorated = *b;
      // The client area keeps its place on screen; the frame grows or shrinks around it.
      const FrameInsets f = frame_insets(state_.decorated, state_.scale_factor);
      // The stored client position still belongs to the old frame, so subtracting the new insets
      // gives the outer corner that leaves the client area in place. The observer hears of a move
      // because that corner shifts.
      changes = set_bounds({state_.inner_position.x - f.left, state_.inner_position.y - f.top},
                           state_.inner_size);
    }
  }
  return changes;
}

}  // namespace tessary::host
