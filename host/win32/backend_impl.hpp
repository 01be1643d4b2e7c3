// The Windows backend: the loop, posted tasks, the windows and web views it makes (backend.cpp).
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/win32/policy/browser_process_options.hpp"
#include "host/win32/policy/shared_profile.hpp"
#include "host/win32/webview/webview_host.hpp"
#include "host/win32/win32_backend.hpp"
#include "host/win32/window/system.hpp"
#include "host/win32/window/window.hpp"

namespace tessary::host::win32 {

class Win32BackendImpl final : public Backend, public WindowHost, public WebviewHost {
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

  void window_opened(const std::string& label, HWND window) override { windows_[label] = window; }
  void window_gone(HWND window) override;
  HWND window_by_label(const std::string& label) const override;
  const std::optional<IconImage>& window_icon() const override { return info_.window_icon; }

  SharedBrowserProcess& browser_process() override { return browser_process_; }
  SharedProfileSettings& profile_settings() override { return profile_settings_; }
  const std::string& identifier() const override { return info_.identifier; }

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
