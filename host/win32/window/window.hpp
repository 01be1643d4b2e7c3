// A native window for one definition (window.cpp, window_style.cpp), and what it needs of the
// backend that made it and of the web view inside it, as interfaces: the window's room depends on
// neither.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "context/icon_image.hpp"
#include "host/win32/policy/dpi.hpp"
#include "host/win32/policy/win_theme.hpp"
#include "host/win32/policy/win_window_style.hpp"
#include "host/win32/window/menu.hpp"
#include "host/window_geometry.hpp"
#include "shell/backend.hpp"

namespace tessary::host::win32 {

// What a window asks of the backend: its tasks, the other windows by label, the icon.
class WindowHost {
 public:
  virtual void post(std::function<void()> task) = 0;
  // The native windows by label, for owner windows.
  virtual void window_opened(const std::string& label, HWND window) = 0;
  virtual void window_gone(HWND window) = 0;
  virtual HWND window_by_label(const std::string& label) const = 0;
  // The icon every window carries, when the application has one.
  virtual const std::optional<IconImage>& window_icon() const = 0;

 protected:
  ~WindowHost() = default;
};

// What a window tells the web view that fills it, on the main thread.
class WindowContent {
 public:
  virtual void fit_to_parent() = 0;
  virtual void parent_moved() = 0;
  virtual void focus() = 0;
  virtual void parent_destroyed() = 0;
  virtual void set_color_scheme(Theme theme) = 0;
  // The colour behind the page; none gives the runtime's opaque white back.
  virtual void set_background(std::optional<Color> color) = 0;
  // The window was minimized, restored, hidden or shown.
  virtual void window_changed(bool minimized, bool hidden) = 0;

 protected:
  ~WindowContent() = default;
};

class Win32Window final : public NativeWindow {
 public:
  Win32Window(WindowHost& host, const WindowDefinition& definition, WindowObserver& observer);
  ~Win32Window() override;

  WindowState state() const override;
  void apply(std::string_view command, const Json& value) override;
  void destroy() override;

  HWND hwnd() const { return hwnd_; }
  double scale() const;
  Theme theme() const { return theme_; }
  void attach_webview(WindowContent* webview) { webview_ = webview; }
  void detach_webview(WindowContent* webview) {
    if (webview_ == webview) webview_ = nullptr;
  }
  void set_fullscreen(bool on);
  void report_focus(bool focused);
  void report_drag(const DragEvent& event) { observer_.drag(event); }
  // A key the web view offers before its page sees it; true when a menu bar line takes it.
  bool offer_menu_key(const KeyPress& press) { return menus_.offer_key(hwnd_, press); }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void set_client_size(LogicalSize size);
  void center();
  // Sets the rectangle a minimized window is restored to, in screen coordinates.
  void place_restored(const PhysicalRect& outer);
  void decide_theme(bool program_change);
  void set_window_icon(const IconImage& icon);
  LRESULT hit_test_border(LPARAM lparam);

  // Settings and commands beyond size, place and state (window_style.cpp).
  static const wchar_t* window_class_for(const WindowDefinition& definition, WNDPROC procedure);
  void apply_definition_settings(const WindowDefinition& definition);
  // Handles the style, cursor, taskbar and effect commands; false for any other command. Throws
  // UnsupportedOnWindows for what Windows cannot do.
  bool apply_setting(std::string_view command, const Json& value);
  void apply_style();
  void apply_closable();
  void apply_shadow_and_transparency();
  void apply_backdrop(const WindowEffects& effects);
  void apply_cursor_grab(bool active);
  void show_taskbar_button();
  void keep_on_work_area();
  // Window messages for those settings; true when the message is answered with `result`.
  bool handle_setting_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

  WindowHost& backend_;
  WindowObserver& observer_;
  HWND hwnd_ = nullptr;
  HICON icon_ = nullptr;
  HICON big_icon_ = nullptr;
  HICON overlay_icon_ = nullptr;
  WindowDpi dpi_;
  WindowStyleFlags flags_;
  bool closable_ = true;
  bool skip_taskbar_ = false;
  bool always_on_bottom_ = false;
  bool shadow_ = true;
  bool transparent_ = false;
  bool backdrop_ = false;
  std::optional<PreventOverflow> prevent_overflow_;
  HCURSOR cursor_ = nullptr;
  bool cursor_hidden_ = false;
  bool cursor_grabbed_ = false;
  SizeLimits limits_;
  std::optional<Theme> forced_theme_;
  Theme theme_ = Theme::Light;
  std::optional<COLORREF> background_;
  bool fullscreen_ = false;
  bool focused_ = false;
  WINDOWPLACEMENT saved_placement_{};
  LONG_PTR saved_style_ = 0;
  WindowContent* webview_ = nullptr;
  Win32Menus menus_;
};

}  // namespace tessary::host::win32
