/*
 * Plays a desktop window as a block of state that shell commands and simulated user or system
 * actions change, with the observer told of changes to bounds, focus, theme and scale.
 * set_bounds() keeps the inner and outer rectangles in step through the frame insets. Bounds are
 * in physical pixels while the size limits are logical, and `restore_` keeps the normal bounds of
 * a maximized or fullscreen window. Gaining focus goes through the backend, which takes it from
 * the other windows. After destroy() the object remains until its owner deletes it, but commands
 * and user actions no longer affect it.
 */
#include <algorithm>
#include <cmath>

#include "host/headless/headless_backend.hpp"
#include "host/menu_description.hpp"

namespace tessary::host {
namespace {

std::int32_t scaled(double logical, double scale) {
  return static_cast<std::int32_t>(std::lround(logical * scale));
}

// Lengths saturate instead of wrapping: a negative one gives 0, and a result of 4294967295 or more
// gives the largest 32-bit value.
std::uint32_t scaled_size(double logical, double scale) {
  const double v = std::round(std::max(0.0, logical) * scale);
  return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

// {"width", "height"} or {"x", "y"} in physical pixels; anything else gives nothing.
std::optional<std::pair<double, double>> pair_of(const Json& value, const char* a, const char* b) {
  if (!value.is_object()) return std::nullopt;
  const auto first = value.find(a);
  const auto second = value.find(b);
  if (first == value.end() || second == value.end() || !first->is_number() ||
      !second->is_number()) {
    return std::nullopt;
  }
  return std::make_pair(first->get<double>(), second->get<double>());
}

// Sizes in commands are already physical, so the scale of 1.0 leaves only the rounding and the
// limits.
PhysicalSize to_size(std::pair<double, double> p) {
  return {scaled_size(p.first, 1.0), scaled_size(p.second, 1.0)};
}

}  // namespace

// At scale 1.5 the borders are 12 and the caption is 47 (46.5 rounded), so an 800 by 600 client
// area sits in an 824 by 659 window.
FrameInsets frame_insets(bool decorated, double scale_factor) {
  if (!decorated) return {};
  const std::int32_t border = scaled(8, scale_factor);
  return {border, scaled(31, scale_factor), border, border};
}

HeadlessWindow::HeadlessWindow(HeadlessBackend& backend, const WindowDefinition& definition,
                               WindowObserver& observer, const Monitor& monitor)
    : backend_(backend), observer_(observer), label_(definition.label), monitor_(monitor) {
  const double scale = monitor.scale_factor;
  state_.title = definition.title;
  state_.scale_factor = scale;
  state_.decorated = definition.decorations;
  state_.resizable = definition.resizable;
  state_.maximizable = definition.maximizable;
  state_.minimizable = definition.minimizable;
  state_.closable = definition.closable;
  state_.visible = definition.visible;
  state_.always_on_top = definition.always_on_top;
  focusable_ = definition.focusable;
  min_width_ = definition.min_width;
  min_height_ = definition.min_height;
  max_width_ = definition.max_width;
  max_height_ = definition.max_height;
  forced_theme_ = definition.theme;
  // Needs `forced_theme_` from the line above; without one the backend's system theme counts.
  state_.theme = effective_theme();

  // clamp() reads the size limits and `state_.scale_factor`, so both must be set by now.
  state_.inner_size =
      clamp({scaled_size(definition.width, scale), scaled_size(definition.height, scale)});
  const FrameInsets f = frame_insets(state_.decorated, scale);
  state_.outer_size = {state_.inner_size.width + std::uint32_t(f.left + f.right),
                       state_.inner_size.height + std::uint32_t(f.top + f.bottom)};
  // A full position wins over `center`; a definition with only one of x and y counts as having no
  // position.
  if (definition.x && definition.y) {
    state_.outer_position = {scaled(*definition.x, scale), scaled(*definition.y, scale)};
  } else if (definition.center) {
    const auto& wa = monitor.work_area_position;
    const auto& ws = monitor.work_area_size;
    // Subtracted as signed numbers, so a window larger than the work area gets a negative offset
    // instead of a wrapped one. On the default monitor an undecorated 800 by 600 window lands at
    // (560, 220): (1920 - 800) / 2 and (1040 - 600) / 2.
    state_.outer_position = {
        wa.x + (std::int32_t(ws.width) - std::int32_t(state_.outer_size.width)) / 2,
        wa.y + (std::int32_t(ws.height) - std::int32_t(state_.outer_size.height)) / 2};
  } else {
    // Where the system puts a window that names no place: near the work area's corner.
    state_.outer_position = {monitor.work_area_position.x + scaled(64, scale),
                             monitor.work_area_position.y + scaled(64, scale)};
  }
  state_.inner_position = {state_.outer_position.x + f.left, state_.outer_position.y + f.top};
  state_.focused = state_.visible && definition.focus && focusable_;
  // Start-up states come without reports: the shell has not seen the window yet.
  if (definition.maximized || definition.fullscreen) {
    // The normal bounds are saved before they are overwritten. If the definition asks for both
    // states, fullscreen wins and the maximized flag stays off.
    restore_ = std::make_pair(state_.outer_position, state_.inner_size);
    if (definition.fullscreen) {
      state_.fullscreen = true;
      state_.outer_position = monitor.position;
      state_.inner_position = monitor.position;
      state_.outer_size = state_.inner_size = monitor.size;
    } else {
      state_.maximized = true;
      state_.outer_position = monitor.work_area_position;
      state_.outer_size = monitor.work_area_size;
      state_.inner_position = {state_.outer_position.x + f.left, state_.outer_position.y + f.top};
      // Taking off at most the work area's own size keeps the unsigned result from wrapping. With
      // a frame on the default monitor this gives 1920 - 16 = 1904 by 1040 - 39 = 1001. The size
      // limits are not applied to a maximized window.
      state_.inner_size = {
          monitor.work_area_size.width - std::min<std::uint32_t>(monitor.work_area_size.width,
                                                                 std::uint32_t(f.left + f.right)),
          monitor.work_area_size.height - std::min<std::uint32_t>(monitor.work_area_size.height,
                                                                  std::uint32_t(f.top + f.bottom))};
    }
  }
}

HeadlessWindow::~HeadlessWindow() {
  backend_.forget(this);
}

std::optional<PhysicalSize> HeadlessWindow::min_size() const {
  // When only one axis has a limit, the other reports 0 here and the largest value in max_size(),
  // which restrict nothing.
  if (!min_width_ && !min_height_) return std::nullopt;
  return PhysicalSize{scaled_size(min_width_.value_or(0), state_.scale_factor),
                      scaled_size(min_height_.value_or(0), state_.scale_factor)};
}

std::optional<PhysicalSize> HeadlessWindow::max_size() const {
  if (!max_width_ && !max_height_) return std::nullopt;
  return PhysicalSize{max_width_ ? scaled_size(*max_width_, state_.scale_factor) : 0xFFFFFFFFu,
                      max_height_ ? scaled_size(*max_height_, state_.scale_factor) : 0xFFFFFFFFu};
}

PhysicalSize HeadlessWindow::clamp(PhysicalSize inner) const {
  const double s = state_.scale_factor;
  // Each limit applies on its own; a maximum below a minimum loses to the minimum.
  if (max_width_) inner.width = std::min(inner.width, scaled_size(*max_width_, s));
  if (max_height_) inner.height = std::min(inner.height, scaled_size(*max_height_, s));
  // With a maximum of 300 and a minimum of 400, a width of 500 is first cut to 300 and then raised
  // to 400.
  if (min_width_) inner.width = std::max(inner.width, scaled_size(*min_width_, s));
  if (min_height_) inner.height = std::max(inner.height, scaled_size(*min_height_, s));
  return inner;
}

// The caller passes the inner size already clamped if limits should count. `framed` is false for a
// fullscreen window, whose inner and outer rectangles coincide.
void HeadlessWindow::set_bounds(PhysicalPosition outer, PhysicalSize inner, bool framed) {
  const FrameInsets f =
      framed ? frame_insets(state_.decorated, state_.scale_factor) : FrameInsets{};
  // Compared before the state is overwritten, so an unchanged place or size gives no report.
  const bool moved = outer != state_.outer_position;
  const bool resized = inner != state_.inner_size;
  state_.outer_position = outer;
  state_.inner_position = {outer.x + f.left, outer.y + f.top};
  state_.inner_size = inner;
  state_.outer_size = {inner.width + std::uint32_t(f.left + f.right),
                       inner.height + std::uint32_t(f.top + f.bottom)};
  // Reports wait until all four fields are written, so an observer that reads the state finds
  // rectangles that fit together.
  if (moved) observer_.moved(outer);
  if (resized) observer_.resized(inner);
}

void HeadlessWindow::center_on_work_area() {
  const auto& wa = monitor_.work_area_position;
  const auto& ws = monitor_.work_area_size;
  // The inner size goes back in unchanged, so centering reports a move at most.
  set_bounds({wa.x + (std::int32_t(ws.width) - std::int32_t(state_.outer_size.width)) / 2,
              wa.y + (std::int32_t(ws.height) - std::int32_t(state_.outer_size.height)) / 2},
             state_.inner_size);
}

Theme HeadlessWindow::effective_theme() const {
  return forced_theme_.value_or(backend_.system_theme());
}

void HeadlessWindow::focus_here() {
  // A window that already has focus leaves here too, so a repeated request gives no second report.
  if (state_.focused || !state_.visible || !focusable_ || !state_.enabled || state_.minimized ||
      destroyed_) {
    return;
  }
  state_.focused = true;
  // The other windows lose focus first, so their reports come before this window's gain.
  backend_.focus_moved_to(this);
  observer_.focus_changed(true);
}

void HeadlessWindow::set_focused(bool focused) {
  if (focused) {
    focus_here();
  } else if (state_.focused) {
    state_.focused = false;
    observer_.focus_changed(false);
  }
}

bool HeadlessWindow::user_choose_menu_entry(std::uint32_t rid) {
  if (destroyed_) return false;
  if (!menu_offers(popup_, rid) && !menu_offers(menu_bar_, rid)) return false;
  // Cleared before the report, so a popup the observer opens in answer is not wiped out.
  popup_ = nullptr;
  observer_.menu_activated(rid);
  return true;
}

void HeadlessWindow::apply(std::string_view command, const Json& value) {
  if (destroyed_) return;
  // Recorded before the value is examined, so commands that are ignored or malformed show up as
  // well.
  applied_.emplace_back(std::string(command), value);
  if (command == "set_menu") {
    menu_bar_ = value;
    return;
  }
  if (command == "popup_menu") {
    // A value without a "menu" member closes whatever popup was open.
    popup_ = value.is_object() && value.contains("menu") ? value["menu"] : Json(nullptr);
    return;
  }
  const auto flag = [&](bool& field) {
    if (value.is_boolean()) field = value.get<bool>();
  };

  if (command == "set_title") {
    if (value.is_string()) state_.title = value.get<std::string>();
  } else if (command == "set_size") {
    if (auto p = pair_of(value, "width", "height")) {
      state_.maximized = false;
      set_bounds(state_.outer_position, clamp(to_size(*p)));
    }
  } else if (command == "set_min_size" || command == "set_max_size") {
    const bool min = command == "set_min_size";
    auto& w = min ? min_width_ : max_width_;
    auto& h = min ? min_height_ : max_height_;
    if (value.is_null()) {
      w.reset();
      h.reset();
    } else if (auto p = pair_of(value, "width", "height")) {
      // Turned into logical pixels: 600 at scale 1.5 is stored as 400 and counts as 800 once the
      // scale is 2.
      w = p->first / state_.scale_factor;
      h = p->second / state_.scale_factor;
    } else {
      return;
    }
    // A normal window is fitted to the new limits at once and may report a resize; a maximized or
    // fullscreen one keeps its bounds.
    if (!state_.maximized && !state_.fullscreen) {
      set_bounds(state_.outer_position, clamp(state_.inner_size));
    }
  } else if (command == "set_position") {
    if (auto p = pair_of(value, "x", "y")) {
      set_bounds({static_cast<std::int32_t>(std::lround(p->first)),
                  static_cast<std::int32_t>(std::lround(p->second))},
                 state_.inner_size, !state_.fullscreen);
    }
  } else if (command == "center") {
    if (!state_.maximized && !state_.fullscreen) center_on_work_area();
  } else if (command == "maximize") {
    // Leaving early keeps a repeated command from saving the maximized bounds over the normal ones
    // in `restore_`.
    if (state_.maximized || state_.fullscreen) return;
    restore_ = std::make_pair(state_.outer_position, state_.inner_size);
    // Set ahead of set_bounds(), so an observer told of the move or resize already sees the window
    // as maximized.
    state_.maximized = true;
    state_.minimized = false;
    const FrameInsets f = frame_insets(state_.decorated, state_.scale_factor);
    const auto& ws = monitor_.work_area_size;
    set_bounds(monitor_.work_area_position,
               {ws.width - std::min<std::uint32_t>(ws.width, std::uint32_t(f.left + f.right)),
                ws.height - std::min<std::uint32_t>(ws.height, std::uint32_t(f.top + f.bottom))});
  } else if (command == "unmaximize") {
    if (!state_.maximized) return;
    state_.maximized = false;
    if (restore_) set_bounds(restore_->first, restore_->second);
    restore_.reset();
  } else if (command == "minimize") {
    state_.minimized = true;
    set_focused(false);
  } else if (command == "unminimize") {
    // Neither this nor "show" brings back the focus that "minimize" and "hide" take away; that
    // needs "set_focus".
    state_.minimized = false;
  } else if (command == "show") {
    state_.visible = true;
  } else if (command == "hide") {
    state_.visible = false;
    set_focused(false);
  } else if (command == "set_focus") {
    focus_here();
  } else if (command == "set_fullscreen") {
    if (!value.is_boolean() || value.get<bool>() == state_.fullscreen) return;
    if (value.get<bool>()) {
      // A maximized window has its normal bounds saved already; saving again would replace them
      // with the maximized ones.
      if (!state_.maximized) restore_ = std::make_pair(state_.outer_position, state_.inner_size);
      state_.fullscreen = true;
      set_bounds(monitor_.position, monitor_.size, false);
    } else {
      state_.fullscreen = false;
      if (restore_) set_bounds(restore_->first, restore_->second);
      if (!state_.maximized) restore_.reset();
    }
  } else if (command == "set_decorations") {
    if (!value.is_boolean()) return;
    state_.decorated = value.get<bool>();
    // The client area keeps its size and the frame changes around it: at scale 1, decorating an
    // 800 by 600 window makes it 816 by 639 outside. The outer position and inner size stay the
    // same, so nothing is reported.
    set_bounds(state_.outer_position, state_.inner_size, !state_.fullscreen);
  } else if (command == "set_theme") {
    if (value.is_null()) {
      forced_theme_.reset();
    } else if (value == "light" || value == "dark") {
      forced_theme_ = value == "dark" ? Theme::Dark : Theme::Light;
    } else {
      return;
    }
    // Only a change in the resulting theme is reported: forcing "dark" on a window that is already
    // dark is silent.
    const Theme now = effective_theme();
    if (now != state_.theme) {
      state_.theme = now;
      observer_.theme_changed(now);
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
  } else if (command == "set_focusable") {
    flag(focusable_);
    if (!focusable_) set_focused(false);
  }
  // Other commands (cursor, taskbar, effects, ...) have nothing to show here; they stay in
  // applied() for tests.
}

void HeadlessWindow::check_known(std::string_view) const {
  // The query's name plays no part: while a reason is set, whatever is asked through here fails
  // with it.
  if (position_unknown_) throw std::runtime_error(*position_unknown_);
}

void HeadlessWindow::destroy() {
  if (destroyed_) return;
  // Set first, so calls the observer makes back into the window stop at the destroyed checks and a
  // second destroy() does nothing.
  destroyed_ = true;
  state_.visible = false;
  state_.focused = false;
  backend_.destroyed_windows_.push_back(label_);
  // Reported last, when the label is already in destroyed_windows() and lookups by label no longer
  // find this window. The lost focus gets no report of its own.
  observer_.destroyed();
}

void HeadlessWindow::user_resize(PhysicalSize inner) {
  // `resizable` binds only the user; the "set_size" command works without it.
  if (destroyed_ || !state_.resizable) return;
  state_.maximized = false;
  set_bounds(state_.outer_position, clamp(inner), !state_.fullscreen);
}

void HeadlessWindow::user_move(PhysicalPosition outer) {
  if (destroyed_) return;
  set_bounds(outer, state_.inner_size, !state_.fullscreen);
}

void HeadlessWindow::system_theme_changed(Theme theme) {
  (void)theme;
  // The backend has stored the new system theme by now. A forced theme hides the change, so such a
  // window reports nothing.
  const Theme now = effective_theme();
  if (now != state_.theme) {
    state_.theme = now;
    observer_.theme_changed(now);
  }
}

void HeadlessWindow::set_scale(double scale_factor) {
  // Written as a negated comparison so that NaN is refused too; `scale_factor <= 0` would let it
  // through.
  if (destroyed_ || !(scale_factor > 0) || scale_factor == state_.scale_factor) return;
  // The logical size stays; the physical size follows the new scale.
  const double logical_w = state_.inner_size.width / state_.scale_factor;
  const double logical_h = state_.inner_size.height / state_.scale_factor;
  state_.scale_factor = scale_factor;
  // This is the window's own copy, so the backend's monitor list keeps its scale.
  monitor_.scale_factor = scale_factor;
  // clamp() converts the limits with the scale in the state, so that must be the new one by now.
  // An 800 by 600 client area at scale 1 becomes 1200 by 900 at 1.5.
  const PhysicalSize inner =
      clamp({scaled_size(logical_w, scale_factor), scaled_size(logical_h, scale_factor)});
  const FrameInsets f = frame_insets(state_.decorated, scale_factor);
  state_.inner_size = inner;
  state_.inner_position = {state_.outer_position.x + f.left, state_.outer_position.y + f.top};
  state_.outer_size = {inner.width + std::uint32_t(f.left + f.right),
                       inner.height + std::uint32_t(f.top + f.bottom)};
  // A scale change is told in this one report; going through set_bounds() would add a resize
  // report for the same change.
  observer_.scale_changed(scale_factor, inner);
}

bool HeadlessWindow::user_close() {
  // A disabled close button takes the system close command with it.
  if (destroyed_ || !state_.closable) return false;
  // The observer may refuse by returning false. The flag is returned instead of its answer, so the
  // result is also true when the observer destroyed the window itself while being asked.
  if (observer_.close_requested()) destroy();
  return destroyed_;
}

}  // namespace tessary::host
