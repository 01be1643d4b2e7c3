// The native window: size and scale, theme, icon, limits, close requests, full screen.
#include "host/win32/window/window.hpp"

#include <windows.h>
#include <windowsx.h>

#include <cmath>

#include "host/win32/policy/dpi.hpp"
#include "host/win32/policy/dpi_change.hpp"
#include "host/win32/policy/icon_convert.hpp"
#include "host/win32/policy/tracking_size.hpp"
#include "host/win32/webview2/boundary.hpp"
#include "host/win32/webview2/text.hpp"
#include "host/win32/window/system.hpp"

namespace tessary::host::win32 {

namespace {

// Rounds to the nearest whole pixel and keeps the result within 32 bits: 15.75 gives 16, 1e12
// gives 1000000000. Infinity and NaN give 0; a NaN would pass through the clamp unchanged.
LONG to_long(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<LONG>(std::lround(std::clamp(value, -1e9, 1e9)));
}

}  // namespace

// Creates the window at the system's default place, then gives it theme, icon, size, position and
// settings, and shows it only after that, so the user does not see it change. Throws when the
// parent is unknown or the window cannot be created.
Win32Window::Win32Window(WindowHost& host, const WindowDefinition& definition,
                         WindowObserver& observer)
    : backend_(host), observer_(observer) {
  const wchar_t* window_class = window_class_for(definition, &Win32Window::window_proc);
  // Limits, flags and background are filled in before the window exists, because CreateWindowExW
  // already sends messages to window_proc, and the handlers for size limits, hit tests and
  // background read them.
  limits_ = size_limits(definition);
  forced_theme_ = definition.theme;
  flags_ = window_style_flags(definition);
  if (definition.background_color) background_ = colorref(*definition.background_color);
  HWND owner = nullptr;
  if (definition.parent) {
    // The owner is looked up by label, so a parent has to be open before its child is made.
    owner = backend_.window_by_label(*definition.parent);
    if (!owner) throw std::runtime_error("parent window " + *definition.parent + " not found");
  }
  const WindowStyleBits bits = window_style_bits(flags_);
  // The last argument hands this object to window_proc, which picks it up in WM_NCCREATE. hwnd_ is
  // thus already set while this call is still running.
  hwnd_ = CreateWindowExW(bits.ex_style, window_class, widen(definition.title).c_str(), bits.style,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner,
                          nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) throw std::runtime_error("cannot create window: " + system_message(GetLastError()));
  // Recorded for WM_DPICHANGED, where the system no longer tells the old DPI, and for scale() once
  // the window is gone.
  dpi_ = WindowDpi(dpi_of_window(hwnd_));
  backend_.window_opened(definition.label, hwnd_);

  allow_dark_mode_for_window(hwnd_);
  theme_ = system_window_theme(forced_theme_);
  apply_title_bar_theme(hwnd_, theme_);
  if (backend_.window_icon()) set_window_icon(*backend_.window_icon());

  // The definition's size is logical, and the DPI to convert it with is known only once the window
  // stands on a monitor. It precedes the placement below because centring needs the final outer
  // size.
  set_client_size(clamp_size({definition.width, definition.height}, limits_));
  // A position counts only when both coordinates are given; with just one of them the window is
  // centred if asked, or stays where the system put it.
  if (definition.x && definition.y) {
    const double scale = this->scale();
    SetWindowPos(hwnd_, nullptr, to_long(*definition.x * scale), to_long(*definition.y * scale), 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (definition.center) {
    center();
  }
  SetWindowDisplayAffinity(hwnd_, definition.content_protected ? 0x11 /* WDA_EXCLUDEFROMCAPTURE */
                                                               : WDA_NONE);
  apply_definition_settings(definition);
  if (definition.visible) {
    // Maximized wins over the rest. A window that cannot take the focus is shown without being
    // activated.
    ShowWindow(hwnd_, definition.maximized ? SW_SHOWMAXIMIZED
                      : flags_.focusable   ? SW_SHOWNORMAL
                                           : SW_SHOWNOACTIVATE);
    if (definition.focus && flags_.focusable) SetForegroundWindow(hwnd_);
    if (skip_taskbar_) show_taskbar_button();
  }
  // Last, so that the placement saved for leaving full screen is the one set up above.
  if (definition.fullscreen) set_fullscreen(true);
}

// Covers both ways out. If the window is already destroyed, hwnd_ is null and only the leftovers
// are released. Otherwise the window is taken down here, without a word to the observer.
Win32Window::~Win32Window() {
  if (hwnd_) {
    backend_.window_gone(hwnd_);
    // Cuts the link before the window goes: window_proc then passes WM_DESTROY to the system, and
    // neither the observer nor the backend is called for an object in its destructor.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  // Clipping and hiding the cursor reach beyond this window and would outlast it. ShowCursor keeps
  // a count, so one show makes up for one hide.
  if (cursor_grabbed_) ClipCursor(nullptr);
  if (cursor_hidden_) ShowCursor(TRUE);
  // Freed after the window, which could otherwise still draw with them.
  for (HICON icon : {icon_, big_icon_, overlay_icon_}) {
    if (icon) DestroyIcon(icon);
  }
}

// Asks the living window each time; afterwards the last recorded DPI answers, so late callers
// still get a usable scale.
double Win32Window::scale() const {
  return hwnd_ ? scale_factor(dpi_of_window(hwnd_)) : dpi_.scale();
}

// Replaces the small icon and clears the big one. A picture that cannot be converted, or an icon
// the system does not create, leaves the present icon in place.
void Win32Window::set_window_icon(const IconImage& image) {
  SystemIconBits bits;
  try {
    bits = to_system_icon_bits(image);
  } catch (const std::invalid_argument&) {
    return;
  }
  HICON icon = CreateIcon(GetModuleHandleW(nullptr), static_cast<int>(bits.width),
                          static_cast<int>(bits.height), 1, 32, bits.mask.data(), bits.bgra.data());
  if (!icon) return;
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, 0);
  // The old icon is freed only now that the window has the new one; the other way round the window
  // would hold a dead handle for a moment.
  if (icon_) DestroyIcon(icon_);
  icon_ = icon;
}

// Turns a logical client size into an outer size at the window's current DPI: 800 by 600 at 144
// DPI is scale 1.5, so a client of 1200 by 900 pixels, to which the frame and any menu bar are
// added.
void Win32Window::set_client_size(LogicalSize size) {
  const std::uint32_t dpi = dpi_of_window(hwnd_);
  const double scale = scale_factor(dpi);
  RECT rect{0, 0, static_cast<LONG>(physical_pixels(size.width, scale)),
            static_cast<LONG>(physical_pixels(size.height, scale))};
  // Kept apart because `rect` becomes the outer rectangle in the next step.
  const PhysicalSize wanted{static_cast<std::uint32_t>(rect.right),
                            static_cast<std::uint32_t>(rect.bottom)};
  rect = adjust_window_for_dpi(hwnd_, rect, dpi);
  SetWindowPos(hwnd_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The client area of a maximized or minimized window says nothing about the restored size, so
  // measuring the frame with it would give a wrong correction.
  if (!IsZoomed(hwnd_) && !IsIconic(hwnd_)) correct_client_size(hwnd_, wanted);
}

// Sets the rectangle a minimized window will come back to, while it stays minimized. Used when the
// DPI changes in that state.
void Win32Window::place_restored(const PhysicalRect& outer) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(hwnd_, &placement)) return;
  // The restored rectangle is in work-area coordinates, the suggestion in screen coordinates.
  POINT offset{0, 0};
  // Tool windows are the exception: their placement is in screen coordinates already, so the
  // offset stays 0.
  if ((GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromPoint({outer.left, outer.top}, MONITOR_DEFAULTTONEAREST),
                        &info)) {
      // With a 40 pixel taskbar at the top of the monitor the offset is 0,40, and a window meant
      // for screen row 140 is stored as 100. A taskbar at the bottom or right gives no offset.
      offset = {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
    }
  }
  placement.rcNormalPosition = {outer.left - offset.x, outer.top - offset.y,
                                outer.left - offset.x + static_cast<LONG>(outer.width),
                                outer.top - offset.y + static_cast<LONG>(outer.height)};
  // Without this the placement would be applied with the show state just read, which can activate
  // the window.
  placement.showCmd = SW_SHOWMINNOACTIVE;
  SetWindowPlacement(hwnd_, &placement);
}

// Centres the outer frame in the work area, so the taskbar is left out. The work area's corner is
// passed too, since on a second monitor it is not 0,0 and may be negative.
void Win32Window::center() {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info)) return;
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  const RECT& work = info.rcWork;
  const PhysicalPosition at =
      centred_position({static_cast<std::uint32_t>(outer.right - outer.left),
                        static_cast<std::uint32_t>(outer.bottom - outer.top)},
                       {work.left, work.top},
                       {static_cast<std::uint32_t>(work.right - work.left),
                        static_cast<std::uint32_t>(work.bottom - work.top)});
  SetWindowPos(hwnd_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A snapshot in physical pixels, except for the scale itself. After the window is destroyed it
// holds the defaults only. Some values are asked of the system, others come from what this object
// has recorded.
WindowState Win32Window::state() const {
  WindowState s;
  if (!hwnd_) return s;
  const int length = GetWindowTextLengthW(hwnd_);
  // One character more than the title, for the terminator GetWindowTextW writes; it is cut off
  // again below.
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(hwnd_, title.data(), length + 1);
  title.resize(static_cast<std::size_t>(length));
  s.title = narrow(title);
  RECT client{}, outer{};
  GetClientRect(hwnd_, &client);
  GetWindowRect(hwnd_, &outer);
  // The client area's own corner is 0,0; converted to the screen it becomes the inner position.
  POINT origin{0, 0};
  ClientToScreen(hwnd_, &origin);
  s.inner_position = {origin.x, origin.y};
  s.outer_position = {outer.left, outer.top};
  s.inner_size = {static_cast<std::uint32_t>(client.right),
                  static_cast<std::uint32_t>(client.bottom)};
  s.outer_size = {static_cast<std::uint32_t>(outer.right - outer.left),
                  static_cast<std::uint32_t>(outer.bottom - outer.top)};
  s.scale_factor = scale();
  s.theme = theme_;
  s.fullscreen = fullscreen_;
  s.minimized = IsIconic(hwnd_) != FALSE;
  s.maximized = IsZoomed(hwnd_) != FALSE;
  s.focused = focused_;
  const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  // Full screen takes the frame away for a while; the settings stay what they were.
  s.decorated = flags_.decorations;
  // Outside full screen the living style decides. In full screen WS_THICKFRAME has been removed
  // with the rest of the frame, so the style would report every window as fixed.
  s.resizable = fullscreen_ ? flags_.resizable : (style & WS_THICKFRAME) != 0;
  s.maximizable = flags_.maximizable;
  s.minimizable = flags_.minimizable;
  s.closable = closable_;
  s.visible = IsWindowVisible(hwnd_) != FALSE;
  s.enabled = IsWindowEnabled(hwnd_) != FALSE;
  s.always_on_top = flags_.always_on_top;
  return s;
}

// Entering saves placement and style, then covers the whole monitor with a frameless window;
// leaving puts both back.
void Win32Window::set_fullscreen(bool on) {
  // Repeating the present state must do nothing: entering twice would save the frameless style and
  // the monitor-sized placement, and the original ones would be lost.
  if (!hwnd_ || on == fullscreen_) return;
  if (on) {
    saved_placement_.length = sizeof saved_placement_;
    GetWindowPlacement(hwnd_, &saved_placement_);
    saved_style_ = GetWindowLongPtrW(hwnd_, GWL_STYLE);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info);
    SetWindowLongPtrW(hwnd_, GWL_STYLE, (saved_style_ & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    const RECT& m = info.rcMonitor;
    // Uses the monitor's full rectangle, not its work area, so the taskbar is covered.
    // SWP_FRAMECHANGED makes the system apply the new style; changing the style alone does not
    // recompute the frame.
    SetWindowPos(hwnd_, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  } else {
    // The style returns first, so that the placement is applied to a window that has its frame
    // again; the last call only makes the system recompute that frame.
    SetWindowLongPtrW(hwnd_, GWL_STYLE, saved_style_);
    SetWindowPlacement(hwnd_, &saved_placement_);
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
  }
  fullscreen_ = on;
}

// Passes on changes only: WM_ACTIVATE can arrive as "active" more than once in a row. The value is
// stored before the observer hears of it, so state() already agrees.
void Win32Window::report_focus(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  observer_.focus_changed(focused);
}

// Works out the theme afresh and always applies it to the title bar, but the web view and the
// observer hear of it only when it differs from the last one. `program_change` is true for a
// "set_theme" command and false for a change in the system's settings.
void Win32Window::decide_theme(bool program_change) {
  const Theme theme = system_window_theme(forced_theme_);
  apply_title_bar_theme(hwnd_, theme);
  if (program_change) {
    // Repaint the title bar now: toggle the activation look and back.
    const bool active = GetActiveWindow() == hwnd_;
    // The pair ends on the window's real activation state, so only the repaint remains visible.
    DefWindowProcW(hwnd_, WM_NCACTIVATE, !active, 0);
    DefWindowProcW(hwnd_, WM_NCACTIVATE, active, 0);
  }
  if (theme == theme_) return;
  theme_ = theme;
  if (webview_) webview_->set_color_scheme(theme);
  observer_.theme_changed(theme);
}

// Carries out a command from the shell. Menus get the first look, then apply_setting, then the
// chain below. Values of the wrong type and unknown commands are dropped without an error, and
// after the window is destroyed nothing happens at all.
void Win32Window::apply(std::string_view command, const Json& value) {
  if (!hwnd_) return;
  if (command == "set_menu" || command == "popup_menu") return menus_.apply(hwnd_, command, value);
  if (apply_setting(command, value)) return;
  const double scale = this->scale();
  if (command == "set_title") {
    if (value.is_string())
      SetWindowTextW(hwnd_, widen(value.get_ref<const std::string&>()).c_str());
  } else if (command == "set_size") {
    // The requested size is held within the limits before it is applied.
    if (auto size = parse_size_value(value, scale)) set_client_size(clamp_size(*size, limits_));
  } else if (command == "set_min_size" || command == "set_max_size") {
    // Null removes the limit, while a value that cannot be read leaves the old one. The window is
    // not resized here; the new limit is picked up when the system next sends WM_GETMINMAXINFO.
    std::optional<LogicalSize> size;
    if (!value.is_null()) {
      size = parse_size_value(value, scale);
      if (!size) return;
    }
    (command == "set_min_size" ? limits_.min : limits_.max) = size;
  } else if (command == "set_position") {
    if (auto p = parse_position_value(value, scale)) {
      SetWindowPos(hwnd_, nullptr, to_long(p->x * scale), to_long(p->y * scale), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  } else if (command == "center") {
    center();
  } else if (command == "maximize") {
    if (flags_.maximizable) ShowWindow(hwnd_, SW_MAXIMIZE);
  } else if (command == "unmaximize") {
    ShowWindow(hwnd_, SW_RESTORE);
  } else if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
    if (IsZoomed(hwnd_)) {
      // Restoring is allowed even when maximizing is switched off, so a window cannot get stuck in
      // the maximized state.
      ShowWindow(hwnd_, SW_RESTORE);
    } else if (flags_.maximizable) {
      ShowWindow(hwnd_, SW_MAXIMIZE);
    }
  } else if (command == "minimize") {
    ShowWindow(hwnd_, SW_MINIMIZE);
  } else if (command == "unminimize") {
    ShowWindow(hwnd_, SW_RESTORE);
  } else if (command == "show") {
    ShowWindow(hwnd_, SW_SHOW);
  } else if (command == "hide") {
    ShowWindow(hwnd_, SW_HIDE);
  } else if (command == "set_focus") {
    SetForegroundWindow(hwnd_);
  } else if (command == "set_fullscreen" || command == "set_simple_fullscreen") {
    if (value.is_boolean()) set_fullscreen(value.get<bool>());
  } else if (command == "set_always_on_top") {
    if (!value.is_boolean()) return;
    flags_.always_on_top = value.get<bool>();
    // Top and bottom exclude each other, so the newer wish switches the other off.
    if (flags_.always_on_top) always_on_bottom_ = false;
    SetWindowPos(hwnd_, flags_.always_on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else if (command == "set_content_protected") {
    if (value.is_boolean()) SetWindowDisplayAffinity(hwnd_, value.get<bool>() ? 0x11 : WDA_NONE);
  } else if (command == "set_enabled") {
    if (value.is_boolean()) EnableWindow(hwnd_, value.get<bool>());
  } else if (command == "set_theme") {
    // Null returns to the system's theme, and WM_SETTINGCHANGE is then followed again. Any other
    // value than the two names leaves the theme untouched.
    if (value.is_null()) {
      forced_theme_.reset();
    } else if (value == "dark" || value == "light") {
      forced_theme_ = value == "dark" ? Theme::Dark : Theme::Light;
    } else {
      return;
    }
    decide_theme(true);
  } else if (command == "request_user_attention") {
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = hwnd_;
    // Flashes the taskbar button until the window comes to the foreground; null stops it earlier.
    flash.dwFlags = value.is_null() ? FLASHW_STOP : (FLASHW_TRAY | FLASHW_TIMERNOFG);
    FlashWindowEx(&flash);
  } else if (command == "start_dragging") {
    // The mouse button went down elsewhere, so the capture must be given up before the system will
    // start its own move. The message pretends a press on the title bar, and the call returns only
    // when the drag is over.
    ReleaseCapture();
    SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
  } else if (command == "close") {
    // Takes the same way as the close button, so the observer may refuse. Being posted, it is
    // handled after the current call has returned. "destroy" asks nobody.
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  } else if (command == "destroy") {
    destroy();
  }
}

// Harmless when repeated, since handling WM_DESTROY sets hwnd_ to null.
void Win32Window::destroy() {
  // WM_DESTROY reports to the shell; the shell releases this object later, from the loop.
  if (hwnd_) DestroyWindow(hwnd_);
}

// Gives a window without decorations its resize edges back. HTCLIENT means "not on an edge", and
// the caller then lets the system decide.
LRESULT Win32Window::hit_test_border(LPARAM lparam) {
  const std::uint32_t dpi = dpi_of_window(hwnd_);
  using GetMetricsForDpi = int(WINAPI*)(int, UINT);
  // Looked up once for the process. Without it the unscaled system metrics have to do.
  static const auto metrics = reinterpret_cast<GetMetricsForDpi>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  const int border_x = metrics ? metrics(SM_CXFRAME, dpi) : GetSystemMetrics(SM_CXFRAME);
  const int border_y = metrics ? metrics(SM_CYFRAME, dpi) : GetSystemMetrics(SM_CYFRAME);
  RECT rect{};
  GetWindowRect(hwnd_, &rect);
  // These macros keep the sign; coordinates are negative on a monitor to the left of or above the
  // primary one.
  const int x = GET_X_LPARAM(lparam);
  const int y = GET_Y_LPARAM(lparam);
  // With the left edge at 100 and a border of 8, columns 100 to 107 count as left and 108 no
  // longer does. The right edge lies just outside the window, hence >= on that side.
  const bool left = x < rect.left + border_x, right = x >= rect.right - border_x;
  const bool top = y < rect.top + border_y, bottom = y >= rect.bottom - border_y;
  // Corners come first, because a point in a corner also satisfies both of its edges.
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTCLIENT;
}

// Joins the system's window to its object. The pointer arrives with WM_NCCREATE and is kept in the
// window's user data; messages before that, and after it has been cleared, go straight to the
// system's default handling.
LRESULT CALLBACK Win32Window::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    using EnableScaling = BOOL(WINAPI*)(HWND);
    static const auto enable = reinterpret_cast<EnableScaling>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "EnableNonClientDpiScaling")));
    // Has an effect only while WM_NCCREATE is being handled, so it cannot move to the constructor.
    if (enable) enable(hwnd);
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  // The caller is the system, and a C++ exception must not unwind through its frames.
  return stop_exceptions("a window message", LRESULT{0},
                         [&] { return self->handle(message, wparam, lparam); });
}

// Menus and settings may claim a message before the switch sees it. In the switch, `return` means
// the message is answered, while `break` lets the system's default handling run as well.
LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (LRESULT result = 0; menus_.handle(hwnd_, message, wparam, lparam, observer_, result))
    return result;
  if (LRESULT result = 0; handle_setting_message(message, wparam, lparam, result)) return result;
  switch (message) {
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      const std::uint32_t dpi = dpi_of_window(hwnd_);
      // An empty client leaves just the frame: a result of -8, -31, 8, 8 becomes insets of 8, 31,
      // 8 and 8. The limits are for the client area, but the system wants outer sizes.
      const RECT frame = adjust_window_for_dpi(hwnd_, RECT{0, 0, 0, 0}, dpi);
      const FrameInsets insets{-frame.left, -frame.top, frame.right, frame.bottom};
      const auto limits =
          tracking_limits(limits_.min ? std::optional(limits_.min->width) : std::nullopt,
                          limits_.min ? std::optional(limits_.min->height) : std::nullopt,
                          limits_.max ? std::optional(limits_.max->width) : std::nullopt,
                          limits_.max ? std::optional(limits_.max->height) : std::nullopt,
                          scale_factor(dpi), insets);
      // Where no limit is set, the values the system filled in beforehand stay.
      if (limits.min) info->ptMinTrackSize = {limits.min->width, limits.min->height};
      if (limits.max) info->ptMaxTrackSize = {limits.max->width, limits.max->height};
      return 0;
    }
    case WM_DPICHANGED: {
      // Keep the logical client size at the new scale, placed where the system suggests. The
      // system already answers the new DPI, so the old one comes from what the window recorded.
      RECT client{};
      GetClientRect(hwnd_, &client);
      const std::uint32_t new_dpi = HIWORD(wparam);
      // Yields the new client size and records the new DPI at the same time, so it must run once
      // per message and before scale() is read. A client of 1200 by 900 at 144 DPI becomes 800 by
      // 600 at 96.
      const PhysicalSize size = dpi_.change(new_dpi, {static_cast<std::uint32_t>(client.right),
                                                      static_cast<std::uint32_t>(client.bottom)});
      const double new_scale = dpi_.scale();
      const WindowShow show = IsIconic(hwnd_)   ? WindowShow::Minimized
                              : IsZoomed(hwnd_) ? WindowShow::Maximized
                                                : WindowShow::Normal;
      RECT rect{0, 0, static_cast<LONG>(size.width), static_cast<LONG>(size.height)};
      rect = adjust_window_for_dpi(hwnd_, rect, new_dpi);
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      const PhysicalRect target =
          dpi_change_rect(show,
                          {suggested->left, suggested->top,
                           static_cast<std::uint32_t>(suggested->right - suggested->left),
                           static_cast<std::uint32_t>(suggested->bottom - suggested->top)},
                          {static_cast<std::uint32_t>(rect.right - rect.left),
                           static_cast<std::uint32_t>(rect.bottom - rect.top)});
      if (show == WindowShow::Minimized) {
        // Moving a minimized window moves its icon; the size it comes back to is its placement.
        place_restored(target);
      } else {
        SetWindowPos(hwnd_, nullptr, target.left, target.top, static_cast<int>(target.width),
                     static_cast<int>(target.height), SWP_NOZORDER | SWP_NOACTIVATE);
      }
      // The frame the metrics predicted for the new DPI is not always the one the system draws
      // (a system that scales no frames does not), and the logical client size must hold.
      if (dpi_change_keeps_client(show)) correct_client_size(hwnd_, size);
      // Measured again, so that the observer hears the size the window really got and not the one
      // asked for.
      GetClientRect(hwnd_, &client);
      observer_.scale_changed(new_scale, {static_cast<std::uint32_t>(client.right),
                                          static_cast<std::uint32_t>(client.bottom)});
      return 0;
    }
    case WM_SIZE: {
      // The web view is fitted before the observer is told, so a reaction to the new size finds it
      // already in place.
      if (webview_) {
        webview_->fit_to_parent();
        webview_->window_changed(wparam == SIZE_MINIMIZED, IsWindowVisible(hwnd_) == FALSE);
      }
      // Minimizing reports a size of 0 by 0, which is not a size the user gave the window.
      if (wparam != SIZE_MINIMIZED) {
        observer_.resized({LOWORD(lparam), HIWORD(lparam)});
      }
      return 0;
    }
    case WM_MOVE: {
      if (webview_) webview_->parent_moved();
      // The message carries the client area's corner, but the observer is told the outer one.
      RECT outer{};
      GetWindowRect(hwnd_, &outer);
      observer_.moved({outer.left, outer.top});
      return 0;
    }
    case WM_SHOWWINDOW:
      // Sent before the change: the new visibility is in the message, not yet in the window.
      if (webview_) webview_->window_changed(IsIconic(hwnd_) != FALSE, wparam == FALSE);
      break;
    // Ends in `break` because the default handling gives the activated window the keyboard focus;
    // the WM_SETFOCUS that follows passes it to the web view.
    case WM_ACTIVATE:
      report_focus(LOWORD(wparam) != WA_INACTIVE);
      break;
    case WM_SETFOCUS:
    case WM_ENTERSIZEMOVE:
      if (webview_) webview_->focus();
      break;
    case WM_SETTINGCHANGE:
      // Sent for many settings that have nothing to do with colours; decide_theme drops the ones
      // that change nothing. A forced theme does not follow the system.
      if (!forced_theme_) decide_theme(false);
      break;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off before
      // comparing. Answering 0 keeps the screen saver from starting over a full screen window.
      if ((wparam & 0xFFF0) == SC_SCREENSAVE && fullscreen_) return 0;
      break;
    case WM_ERASEBKGND:
      if (background_) {
        RECT client{};
        GetClientRect(hwnd_, &client);
        HBRUSH brush = CreateSolidBrush(*background_);
        FillRect(reinterpret_cast<HDC>(wparam), &client, brush);
        // A brush is made for each repaint, so it has to be freed here or handles would pile up.
        DeleteObject(brush);
      }
      return 1;
    case WM_NCHITTEST:
      // Windows with decorations have a system frame that answers for itself, and a maximized or
      // full screen window has no edge to pull.
      if (!flags_.decorations && flags_.resizable && !fullscreen_ && !IsZoomed(hwnd_)) {
        const LRESULT border = hit_test_border(lparam);
        if (border != HTCLIENT) return border;
      }
      break;
    case WM_CLOSE:
      // The observer has the last word. Answering 0 in both cases matters, since the default
      // handling would destroy the window even after a refusal.
      if (observer_.close_requested()) DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY: {
      HWND gone = hwnd_;
      backend_.window_gone(gone);
      // Cleared before anyone is told, so that apply(), state() and destroy() called from the
      // notifications below find no window and do nothing.
      hwnd_ = nullptr;
      // Later messages for the dying window no longer reach this object, which the shell may
      // release before long.
      SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
      menus_.window_destroyed();
      if (webview_) webview_->parent_destroyed();
      // Comes last, when menus and web view have already let go of the window.
      observer_.destroyed();
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace tessary::host::win32
