// Internals of the Windows backend, shared by its source files.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/win32/com_ptr.hpp"
#include "host/win32/menu.hpp"
#include "host/win32/policy/browser_process_options.hpp"
#include "host/win32/policy/dpi.hpp"
#include "host/win32/policy/shared_profile.hpp"
#include "host/win32/policy/win_theme.hpp"
#include "host/win32/policy/win_window_style.hpp"
#include "host/win32/win32_backend.hpp"
#include "host/window_geometry.hpp"

namespace tessary::host::win32 {

class Win32Webview;

// System facts read once per process.
struct ProcessFacts {
  OsVersion os;
  bool dark_mode = false;
};
const ProcessFacts& process_facts();

// Scaling awareness and application dark mode, once, when the event loop is created.
void declare_process_scaling_and_theme();
// Set on a web view's host window while it shows its own failure surface: the loop then hands
// the keys of that window's controls to the system's dialog handling (Enter, Space, Tab).
inline constexpr wchar_t kFailureSurfaceProperty[] = L"TessaryFailureSurface";

std::uint32_t dpi_of_window(HWND window);
std::uint32_t dpi_of_monitor(HMONITOR monitor);
RECT adjust_for_dpi(RECT client, DWORD style, DWORD ex_style, std::uint32_t dpi);
// The outer rectangle of `window` around `client` at `dpi`: its own styles and its menu bar.
RECT adjust_window_for_dpi(HWND window, RECT client, std::uint32_t dpi);
// Resizes `window` so that its client area is `wanted`, measuring the frame it really has: a menu
// bar wraps onto more lines when the window is narrow, which the metrics do not predict.
void correct_client_size(HWND window, PhysicalSize wanted);

// Theme of a window: decision from the registry, ordinal 132 and high contrast; the title bar
// attribute; the per-window dark-mode permission.
Theme system_window_theme(std::optional<Theme> forced);
void allow_dark_mode_for_window(HWND window);
void apply_title_bar_theme(HWND window, Theme theme);

// The missing-runtime task dialog. Returns when the user has dismissed it (or it could not be
// shown).
void show_missing_runtime_dialog();

class Win32BackendImpl;

class Win32Window final : public NativeWindow {
 public:
  Win32Window(Win32BackendImpl& backend, const WindowDefinition& definition,
              WindowObserver& observer);
  ~Win32Window() override;

  WindowState state() const override;
  void apply(std::string_view command, const Json& value) override;
  void destroy() override;

  HWND hwnd() const { return hwnd_; }
  double scale() const;
  Theme theme() const { return theme_; }
  void attach_webview(Win32Webview* webview) { webview_ = webview; }
  void detach_webview(Win32Webview* webview) {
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

  Win32BackendImpl& backend_;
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
  Win32Webview* webview_ = nullptr;
  Win32Menus menus_;
};

class Win32BackendImpl final : public Backend {
 public:
  explicit Win32BackendImpl(Win32AppInfo info);
  ~Win32BackendImpl() override;

  PlatformForms forms() const override { return win32_platform_forms(); }
  int run(std::function<void()> ready) override;
  void post(std::function<void()> task) override;
  void exit(int status) override;
  std::unique_ptr<NativeWindow> create_window(const WindowDefinition& definition,
                                              WindowObserver& observer) override;
  // Waits for the runtime in a nested loop: only for the start, never inside a runtime handler.
  std::unique_ptr<NativeWebview> create_webview(NativeWindow& window, const WebviewSetup& setup,
                                                WebviewRequests& requests) override;
  void create_webview_later(NativeWindow& window, const WebviewSetup& setup,
                            WebviewRequests& requests, WebviewCreated done) override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> primary_monitor() const override;
  PhysicalPosition cursor_position() const override;

  const Win32AppInfo& info() const { return info_; }
  // Also gives the process its taskbar identity, before the first window is made.
  void set_info(Win32AppInfo info);
  // Pumps this thread's messages until `done` returns true. False when a quit message arrived
  // meanwhile (it is posted again for the outer loop).
  bool pump_until(const std::function<bool()>& done);

  // The native windows by label, for owner windows.
  void window_opened(const std::string& label, HWND window) { windows_[label] = window; }
  void window_gone(HWND window);
  HWND window_by_label(const std::string& label) const;

  // The browser process every web view of this program shares (one profile folder).
  SharedBrowserProcess& browser_process() { return browser_process_; }
  // The colour scheme and autofill of the profile every web view shares.
  SharedProfileSettings& profile_settings() { return profile_settings_; }

 private:
  static LRESULT CALLBACK task_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void run_tasks();

  Win32AppInfo info_;
  HWND task_window_ = nullptr;
  std::mutex tasks_mu_;
  std::deque<std::function<void()>> tasks_;
  std::optional<bool> runtime_available_;
  bool com_initialized_ = false;
  std::map<std::string, HWND, std::less<>> windows_;
  // The status given to exit(); a quit message from anyone else ends the loop with 0.
  std::optional<int> exit_status_;
  bool quit_received_ = false;
  SharedBrowserProcess browser_process_;
  SharedProfileSettings profile_settings_;
};

}  // namespace tessary::host::win32
