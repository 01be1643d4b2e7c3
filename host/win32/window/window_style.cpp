// The native window's settings beyond size, place and state: frame and buttons, focusability,
// taskbar button and decorations, cursor, icon, background, backdrop and shadow. The decisions
// are in host/win32/policy/win_window_style.*; this file only hands them to the system.
#include <windows.h>
// windows.h first: the headers below build on it.
#include <dwmapi.h>
#include <uxtheme.h>

#include <map>

#include "host/win32/policy/icon_convert.hpp"
#include "host/win32/webview2/system_function.hpp"
#include "host/win32/webview2/text.hpp"
#include "host/win32/window/system.hpp"
#include "host/win32/window/taskbar.hpp"
#include "host/win32/window/window.hpp"

namespace tessary::host::win32 {
namespace {

// The class used when a definition names none, or names an empty one.
constexpr wchar_t kWindowClass[] = L"TessaryWindow";

// True when windows of this class will run `procedure`, whether the class was registered just now
// or earlier. It is false when the name is taken by a class with another procedure, since a window
// made from that class would never reach this code.
bool register_class(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = name;
  // No icon, cursor or background brush: the icon is set per window, the web view paints.
  if (RegisterClassExW(&wc) != 0) return true;
  // A name the program already uses for another kind of window is not this window's class.
  WNDCLASSEXW existing{};
  // GetClassInfoExW needs the size filled in first, as RegisterClassExW does.
  existing.cbSize = sizeof existing;
  return GetClassInfoExW(wc.hInstance, name, &existing) && existing.lpfnWndProc == procedure;
}

// A value that is not a boolean, null included, counts as the fallback, so a command sent without
// a value sets its default instead of failing.
bool bool_value(const Json& value, bool fallback) {
  return value.is_boolean() ? value.get<bool>() : fallback;
}

// Makes an icon from {"width", "height", "rgba"}; the caller owns the handle and must destroy it.
// Malformed input and a failed conversion both give nullptr, so callers have one failure to test
// for.
HICON icon_from(const Json& value) {
  if (!value.is_object()) return nullptr;
  const auto width = value.find("width"), height = value.find("height"), rgba = value.find("rgba");
  // The type is tested before the value is read, because reading a number out of another JSON type
  // throws outside the try block below. Sides from 1 to 4096 pass; 0, -1, 4097 and 32.0 do not.
  const auto dimension = [&](Json::const_iterator it) {
    return it != value.end() && it->is_number_integer() && it->get<std::int64_t>() > 0 &&
           it->get<std::int64_t>() <= 4096;
  };
  if (!dimension(width) || !dimension(height) || rgba == value.end()) return nullptr;
  IconImage image{width->get<std::uint32_t>(), height->get<std::uint32_t>(), {}};
  if (rgba->is_binary()) {
    image.rgba.assign(rgba->get_binary().begin(), rgba->get_binary().end());
  } else if (rgba->is_array()) {
    for (const auto& byte : *rgba) {
      // One bad element refuses the whole image: -1, 1.5 and 256 all end here, so the cast below
      // cannot cut a value short.
      if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) return nullptr;
      image.rgba.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
    }
  }
  try {
    const SystemIconBits bits = to_system_icon_bits(image);
    // One plane of 32 bits per pixel. The icon keeps its own copy of the pixels, so `bits` may go
    // out of scope.
    return CreateIcon(GetModuleHandleW(nullptr), static_cast<int>(bits.width),
                      static_cast<int>(bits.height), 1, 32, bits.mask.data(), bits.bgra.data());
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The client area in screen coordinates, as ClipCursor and SetCursorPos expect. The rectangle is
// mapped as two points: an 800 by 600 client area whose corner is at (100, 130) on the screen
// becomes {100, 130, 900, 730}.
RECT screen_client_rect(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return client;
}

}  // namespace

// The returned pointer is the text of a map key. The map is static, its nodes do not move and
// nothing is erased, so the pointer stays valid until the process ends.
const wchar_t* Win32Window::window_class_for(const WindowDefinition& definition,
                                             WNDPROC procedure) {
  // Class names live as long as the process; each is registered once.
  static std::map<std::wstring, bool> registered;
  const std::wstring name = definition.window_classname && !definition.window_classname->empty()
                                ? widen(*definition.window_classname)
                                : std::wstring(kWindowClass);
  // The web view's host window class is registered on first use; a native window taking its
  // name first would leave every later web view without one.
  if (lstrcmpiW(name.c_str(), L"TessaryWebviewHost") == 0) {
    // Windows compares class names without regard to case, so the test above does the same.
    throw std::runtime_error("the window class name " + narrow(name) + " is reserved");
  }
  // A failed registration is remembered too, and later windows with that name throw without
  // another attempt. Names that differ only in case are separate keys; the second finds the class
  // registered with the same procedure and succeeds.
  auto it = registered.find(name);
  if (it == registered.end())
    it = registered.emplace(name, register_class(name.c_str(), procedure)).first;
  if (!it->second) throw std::runtime_error("cannot register the window class " + narrow(name));
  return it->first.c_str();
}

// Needs the native window to exist already. The fields are copied first because the apply
// functions below read them instead of the definition.
void Win32Window::apply_definition_settings(const WindowDefinition& d) {
  closable_ = d.closable;
  skip_taskbar_ = d.skip_taskbar;
  shadow_ = d.shadow;
  transparent_ = d.transparent;
  prevent_overflow_ = d.prevent_overflow;
  // Kept below other windows only by the command: the setting is carried, not applied, here.
  if (!closable_) apply_closable();
  if (d.hidden_title) {
    using SetThemeAttribute = HRESULT(WINAPI*)(HWND, WINDOWTHEMEATTRIBUTETYPE, PVOID, DWORD);
    // Looked up at run time; without the function the title simply stays visible. Only the drawing
    // of caption and icon is turned off, the window keeps its text.
    if (auto set = system_function<SetThemeAttribute>(L"uxtheme.dll", "SetWindowThemeAttribute")) {
      WTA_OPTIONS options{WTNCA_NODRAWCAPTION | WTNCA_NODRAWICON,
                          WTNCA_NODRAWCAPTION | WTNCA_NODRAWICON};
      set(hwnd_, WTA_NONCLIENT, &options, sizeof options);
    }
  }
  // Needed even without effects; apply_backdrop runs it again once it knows whether there is a
  // backdrop.
  apply_shadow_and_transparency();
  if (d.window_effects) {
    // A definition may list the effects of several systems; what Windows lacks is passed over.
    try {
      apply_backdrop(*d.window_effects);
    } catch (const UnsupportedOnWindows&) {
    }
  }
  keep_on_work_area();
}

// Moves the window into the work area of its nearest monitor. An unset or false setting does
// nothing, true fits it with no margin, and an OverflowMargin keeps that distance.
void Win32Window::keep_on_work_area() {
  if (!prevent_overflow_) return;
  PhysicalSize margin{};
  if (const auto* given = std::get_if<OverflowMargin>(&*prevent_overflow_)) {
    // The margin is given in logical pixels, while the rectangles below are in physical ones.
    margin = {physical_pixels(given->width, scale()), physical_pixels(given->height, scale())};
  } else if (!std::get<bool>(*prevent_overflow_)) {
    return;
  }
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info)) return;
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  const RECT& work = info.rcWork;
  const PhysicalRect fitted =
      keep_within({outer.left, outer.top, static_cast<std::uint32_t>(outer.right - outer.left),
                   static_cast<std::uint32_t>(outer.bottom - outer.top)},
                  {work.left, work.top, static_cast<std::uint32_t>(work.right - work.left),
                   static_cast<std::uint32_t>(work.bottom - work.top)},
                  margin);
  SetWindowPos(hwnd_, nullptr, fitted.left, fitted.top, static_cast<int>(fitted.width),
               static_cast<int>(fitted.height), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Brings the native frame in line with `flags_`. Commands change a flag and then call this, so the
// flags are the source and the window's managed bits are derived from them.
void Win32Window::apply_style() {
  const WindowStyleBits bits = window_style_bits(flags_);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  // Only managed bits are replaced; others set on the window survive. The extended bits are masked
  // once more, so an unmanaged one returned by window_style_bits is not set here.
  const DWORD next_style = (style & ~kManagedStyle) | bits.style;
  const DWORD next_ex = (ex_style & ~kManagedExStyle) | (bits.ex_style & kManagedExStyle);
  if (fullscreen_) {
    // Full screen keeps its bare frame; leaving it restores the frame with these settings.
    saved_style_ =
        static_cast<LONG_PTR>((static_cast<DWORD>(saved_style_) & ~kManagedStyle) | bits.style);
  } else {
    SetWindowLongPtrW(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(next_style));
  }
  // Unlike the frame style, the extended style is written in full screen as well.
  SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, static_cast<LONG_PTR>(next_ex));
  // A layered window shows nothing until it is given its opacity.
  if (next_ex & kExLayered) SetLayeredWindowAttributes(hwnd_, 0, 255, LWA_ALPHA);
  // The frame is cached by the system until it is told that it changed. The client size is the
  // window's: keep it where it was.
  RECT client{};
  // Read before SWP_FRAMECHANGED, while the old client size still stands. The outer size does not
  // change with the frame, so adding one could shrink an 800 by 600 client area to 784 by 561;
  // set_client_size then grows the window back to 800 by 600.
  GetClientRect(hwnd_, &client);
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A full screen or maximized window must keep its size, and a minimized one has no useful client
  // size to restore.
  if (!fullscreen_ && !IsZoomed(hwnd_) && !IsIconic(hwnd_)) {
    set_client_size({logical_pixels(static_cast<std::uint32_t>(client.right), scale()),
                     logical_pixels(static_cast<std::uint32_t>(client.bottom), scale())});
  }
  // The frame extension depends on `flags_.decorations`, so a change of decorations has to go
  // through the shadow step again.
  apply_closable();
  apply_shadow_and_transparency();
}

void Win32Window::apply_closable() {
  // The close button follows the system menu's Close item; WM_SYSCOMMAND refuses SC_CLOSE too,
  // which covers Alt+F4 and the taskbar's Close.
  if (HMENU menu = GetSystemMenu(hwnd_, FALSE)) {
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (closable_ ? MF_ENABLED : MF_GRAYED));
  }
  // Has the frame recalculated and redrawn, so that the button shows its new state.
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::apply_shadow_and_transparency() {
  // A transparent window, or one with a backdrop, shows the composition surface behind the page
  // across the whole client area. A borderless window gets its shadow from a one-pixel frame
  // extension; a framed window always casts the system's shadow.
  MARGINS margins{0, 0, 0, 0};
  if (transparent_ || backdrop_) {
    // A negative margin extends the frame over the whole client area.
    margins = {-1, -1, -1, -1};
  } else if (!flags_.decorations && shadow_) {
    margins = {1, 1, 1, 1};
  }
  // Called with zero margins too, which takes back an extension made earlier.
  DwmExtendFrameIntoClientArea(hwnd_, &margins);
}

void Win32Window::apply_backdrop(const WindowEffects& effects) {
  // Comes before any change, so an exception here leaves the current backdrop and margins as they
  // are.
  const Backdrop backdrop = backdrop_for(effects, process_facts().os.build);
  const DWORD type = backdrop.type;
  DwmSetWindowAttribute(hwnd_, kBackdropTypeAttribute, &type, sizeof type);
  if (backdrop.theme) apply_title_bar_theme(hwnd_, *backdrop.theme);
  // Any type but 1 counts as a backdrop and makes the next call extend the frame over the whole
  // client area.
  backdrop_ = type != 1;
  apply_shadow_and_transparency();
}

// `cursor_grabbed_` is the wish, `active` whether it may hold now. The clip is shared by the whole
// desktop, so an inactive window releases it but keeps the wish for its next activation.
void Win32Window::apply_cursor_grab(bool active) {
  if (cursor_grabbed_ && active) {
    const RECT area = screen_client_rect(hwnd_);
    ClipCursor(&area);
  } else {
    ClipCursor(nullptr);
  }
}

void Win32Window::show_taskbar_button() {
  // The result is dropped here, while set_skip_taskbar reports a failure by throwing.
  set_taskbar_button(hwnd_, !skip_taskbar_);
}

// Commands that only change a style flag leave the chain and meet at apply_style; the others do
// their own work and return true. A refusal is thrown, so false only means that the command is not
// one of these.
bool Win32Window::apply_setting(std::string_view command, const Json& value) {
  if (command == "set_resizable") {
    flags_.resizable = bool_value(value, true);
  } else if (command == "set_decorations") {
    flags_.decorations = bool_value(value, true);
  } else if (command == "set_maximizable") {
    flags_.maximizable = bool_value(value, true);
  } else if (command == "set_minimizable") {
    flags_.minimizable = bool_value(value, true);
  } else if (command == "set_focusable") {
    flags_.focusable = bool_value(value, true);
  } else if (command == "set_ignore_cursor_events") {
    flags_.ignore_cursor_events = bool_value(value, false);
  } else if (command == "set_closable") {
    closable_ = bool_value(value, true);
    apply_closable();
    return true;
  } else if (command == "set_shadow") {
    const bool shadow = bool_value(value, true);
    // Checked before the field changes, so a refused command leaves the setting alone. A
    // definition may still carry no shadow for a framed window; it takes effect once the
    // decorations go.
    if (!shadow && flags_.decorations) {
      throw UnsupportedOnWindows(
          "Windows always draws the shadow of a window with a frame; only a borderless window can "
          "be without one");
    }
    shadow_ = shadow;
    apply_shadow_and_transparency();
    return true;
  } else if (command == "set_visible_on_all_workspaces") {
    // Only turning it on is refused; off is already how the window behaves.
    if (bool_value(value, false)) {
      throw UnsupportedOnWindows(
          "Windows lets no program show its window on every virtual desktop");
    }
    return true;
  } else if (command == "set_skip_taskbar") {
    // Stored before the taskbar is asked, so the wish survives a failure and is tried again when
    // the window is next shown.
    skip_taskbar_ = bool_value(value, false);
    if (!set_taskbar_button(hwnd_, !skip_taskbar_)) {
      throw std::runtime_error(
          "the Windows taskbar did not take the change to the window's button");
    }
    return true;
  } else if (command == "set_always_on_bottom") {
    always_on_bottom_ = bool_value(value, false);
    if (always_on_bottom_) {
      // The two orders exclude each other. Clearing the flag keeps a later apply_style from
      // working with the old wish.
      flags_.always_on_top = false;
      SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      // Places the window once; WM_WINDOWPOSCHANGING then holds it there. Turning the setting off
      // does not raise the window.
      SetWindowPos(hwnd_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    return true;
  } else if (command == "set_size_constraints") {
    // The limits are stored in every state, but the current size is only clamped for a normal
    // window. Clamping works in logical pixels: at scale 1.5 a client 1200 pixels wide is compared
    // as 800.
    limits_ = size_constraints_value(value);
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (!fullscreen_ && !IsZoomed(hwnd_) && !IsIconic(hwnd_)) {
      const double s = scale();
      set_client_size(clamp_size({logical_pixels(static_cast<std::uint32_t>(client.right), s),
                                  logical_pixels(static_cast<std::uint32_t>(client.bottom), s)},
                                 limits_));
    }
    return true;
  } else if (command == "set_icon") {
    // Two icons from the same pixels, because each field owns its handle and destroys it
    // separately.
    HICON small_icon = icon_from(value);
    HICON big_icon = icon_from(value);
    if (!small_icon || !big_icon) {
      if (small_icon) DestroyIcon(small_icon);
      if (big_icon) DestroyIcon(big_icon);
      throw std::invalid_argument("the image cannot be made into an icon");
    }
    // WM_SETICON does not take ownership. The old icons are destroyed only after the window has
    // been given the new ones, so it never refers to a dead handle.
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon));
    for (HICON old : {icon_, big_icon_}) {
      if (old) DestroyIcon(old);
    }
    icon_ = small_icon;
    big_icon_ = big_icon;
    return true;
  } else if (command == "set_overlay_icon") {
    HICON overlay = nullptr;
    // Null removes the overlay; an image that cannot be converted is an error and leaves the
    // present overlay in place.
    if (!value.is_null() && !(overlay = icon_from(value))) {
      throw std::invalid_argument("the image cannot be made into an icon");
    }
    if (!set_taskbar_overlay(hwnd_, overlay)) {
      if (overlay) DestroyIcon(overlay);
      throw std::runtime_error("the Windows taskbar did not take the overlay icon");
    }
    // The previous overlay is released only after the taskbar has accepted the change.
    if (overlay_icon_) DestroyIcon(overlay_icon_);
    overlay_icon_ = overlay;
    return true;
  } else if (command == "set_progress_bar") {
    if (!set_taskbar_progress(hwnd_, taskbar_progress(value))) {
      throw std::runtime_error("the Windows taskbar did not take the progress");
    }
    return true;
  } else if (command == "set_badge_count") {
    // Null asks for no badge, which already holds.
    if (!value.is_null()) {
      throw UnsupportedOnWindows(
          "Windows shows no badge count on a taskbar button; an overlay icon can show one");
    }
    return true;
  } else if (command == "set_background_color") {
    const std::optional<Color> color = color_value(value);
    if (color) {
      background_ = colorref(*color);
    } else {
      background_.reset();
    }
    // No web view may be attached yet, or it may be gone already.
    if (webview_) webview_->set_background(color);
    InvalidateRect(hwnd_, nullptr, TRUE);
    return true;
  } else if (command == "set_effects") {
    apply_backdrop(effects_value(value));
    return true;
  } else if (command == "set_title_bar_style") {
    if (value != "visible") {
      throw UnsupportedOnWindows("Windows has no " + value.get<std::string>() +
                                 " title bar style; its title bar is always visible");
    }
    return true;
  } else if (command == "start_resize_dragging") {
    const auto edge = value.is_string() ? resize_hit_test(value.get<std::string>()) : std::nullopt;
    if (!edge) throw std::invalid_argument("unknown resize direction");
    // A window that cannot be resized now ignores the request, but the command still counts as
    // handled.
    if (!flags_.resizable || fullscreen_ || IsZoomed(hwnd_)) return true;
    POINT cursor{};
    GetCursorPos(&cursor);
    // The press may have left the mouse captured, which would keep the system's sizing loop from
    // getting the movement. The message below starts that loop and returns only when the drag
    // ends.
    ReleaseCapture();
    SendMessageW(hwnd_, WM_NCLBUTTONDOWN, *edge, MAKELPARAM(cursor.x, cursor.y));
    return true;
  } else if (command == "set_cursor_icon") {
    const std::uint16_t id = cursor_id(value.is_string() ? value.get<std::string>() : "");
    // A system cursor is shared, so the previous one needs no destroying.
    cursor_ = LoadCursorW(nullptr, MAKEINTRESOURCEW(id));
    POINT at{};
    GetCursorPos(&at);
    // Changes the cursor at once only when this window itself is under the pointer; otherwise it
    // waits for the next WM_SETCURSOR.
    if (WindowFromPoint(at) == hwnd_) SetCursor(cursor_);
    return true;
  } else if (command == "set_cursor_visible") {
    // ShowCursor counts: show and hide exactly once each.
    const bool hide = !bool_value(value, true);
    // Hiding twice would take the counter from 0 to -2, and a single show would leave it at -1,
    // still hidden.
    if (hide != cursor_hidden_) ShowCursor(hide ? FALSE : TRUE);
    cursor_hidden_ = hide;
    return true;
  } else if (command == "set_cursor_grab") {
    cursor_grabbed_ = bool_value(value, false);
    // A grab asked for in the background is only remembered; WM_ACTIVATE applies it.
    apply_cursor_grab(GetActiveWindow() == hwnd_);
    return true;
  } else if (command == "set_cursor_position") {
    if (!value.is_object() || !value.contains("x") || !value.contains("y")) {
      throw std::invalid_argument("a position is {\"x\", \"y\"}");
    }
    const RECT client = screen_client_rect(hwnd_);
    // The position is relative to the client area and is not scaled: with its corner at (100,
    // 130), {"x": 20, "y": 10} puts the cursor at (120, 140).
    SetCursorPos(client.left + value.at("x").get<int>(), client.top + value.at("y").get<int>());
    return true;
  } else {
    return false;
  }
  // The style commands fall through to here.
  apply_style();
  return true;
}

bool Win32Window::handle_setting_message(UINT message, WPARAM wparam, LPARAM lparam,
                                         LRESULT& result) {
  switch (message) {
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off: 0xF063
      // still compares as SC_CLOSE, 0xF060. Returning true swallows the command, with `result`
      // left as the caller set it.
      if ((wparam & 0xFFF0) == SC_CLOSE && !closable_) return true;
      // Maximizing changes the size, so it needs both flags.
      if ((wparam & 0xFFF0) == SC_MAXIMIZE && !(flags_.maximizable && flags_.resizable)) {
        return true;
      }
      if ((wparam & 0xFFF0) == SC_MINIMIZE && !flags_.minimizable) return true;
      return false;
    case WM_MOUSEACTIVATE:
      if (flags_.focusable) return false;
      // The click is still delivered, but does not activate the window.
      result = MA_NOACTIVATE;
      return true;
    case WM_WINDOWPOSCHANGING:
      if (always_on_bottom_) {
        // Changes the proposed position in place, whoever asked for it. Returning false lets the
        // normal handling go on with the changed order.
        reinterpret_cast<WINDOWPOS*>(lparam)->hwndInsertAfter = HWND_BOTTOM;
      }
      return false;
    case WM_SETCURSOR:
      // Only the client area gets the chosen cursor; the borders keep the system's resize arrows.
      if (!cursor_ || LOWORD(lparam) != HTCLIENT) return false;
      SetCursor(cursor_);
      result = TRUE;
      return true;
    case WM_SHOWWINDOW:
      // A shown window gets its taskbar button back from the system.
      if (wparam && skip_taskbar_) {
        // Posted so that it runs after this message has been dealt with. The task holds the
        // handle, not the object, because the window may be destroyed before it runs.
        backend_.post([self = hwnd_] {
          if (IsWindow(self)) set_taskbar_button(self, false);
        });
      }
      return false;
    case WM_MOVE:
    case WM_SIZE:
      // The clip is a fixed screen rectangle, so it has to be taken again whenever the client area
      // moves or changes size.
      if (cursor_grabbed_) apply_cursor_grab(GetActiveWindow() == hwnd_);
      return false;
    case WM_ACTIVATE:
      // Only the active window holds the cursor; the grab comes back with the activation.
      if (cursor_grabbed_) apply_cursor_grab(LOWORD(wparam) != WA_INACTIVE);
      return false;
    default:
      return false;
  }
}

}  // namespace tessary::host::win32
