// The event loop, posted tasks, the runtime check and the factory of the Windows backend.
#include <ole2.h>
#include <windows.h>

#include "host/win32/backend_impl.hpp"
#include "host/win32/policy/missing_runtime.hpp"
#include "host/win32/policy/switch_line.hpp"
#include "host/win32/policy/taskbar_identity.hpp"
#include "host/win32/webview/webview.hpp"
#include "host/win32/webview2/boundary.hpp"
#include "host/win32/webview2/loader.hpp"
#include "host/win32/webview2/system_function.hpp"
#include "host/win32/webview2/text.hpp"

namespace tessary::host {

PlatformForms win32_platform_forms() {
  PlatformForms forms;
  forms.os_name = "windows";
  forms.local_origin = "http://shell.localhost";
  forms.local_origin_https = "https://shell.localhost";
  forms.path_separator = "\\";
  forms.path_delimiter = ";";
  forms.windows_paths = true;
  forms.frames_have_own_channel = true;
  return forms;
}

std::unique_ptr<Backend> make_win32_backend(Win32AppInfo info) {
  return std::make_unique<win32::Win32BackendImpl>(std::move(info));
}

void set_win32_app_info(Backend& backend, Win32AppInfo info) {
  if (auto* win32 = dynamic_cast<win32::Win32BackendImpl*>(&backend))
    win32->set_info(std::move(info));
}

}  // namespace tessary::host

namespace tessary::host::win32 {

namespace {

constexpr wchar_t kTaskWindowClass[] = L"TessaryTasks";
constexpr UINT kRunTasks = WM_APP + 1;

Monitor describe_monitor(HMONITOR handle) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  Monitor monitor;
  if (!GetMonitorInfoW(handle, &info)) return monitor;
  monitor.name = narrow(info.szDevice);
  const RECT& m = info.rcMonitor;
  const RECT& w = info.rcWork;
  monitor.position = {m.left, m.top};
  monitor.size = {static_cast<std::uint32_t>(m.right - m.left),
                  static_cast<std::uint32_t>(m.bottom - m.top)};
  monitor.work_area_position = {w.left, w.top};
  monitor.work_area_size = {static_cast<std::uint32_t>(w.right - w.left),
                            static_cast<std::uint32_t>(w.bottom - w.top)};
  monitor.scale_factor = static_cast<double>(dpi_of_monitor(handle)) / 96.0;
  return monitor;
}

// A key for a control of a web view's failure surface, handled as a dialog handles it: Enter
// presses the default button (Retry), Space the focused one, Tab moves between them. Only there:
// elsewhere the keys are the page's.
bool failure_surface_key(MSG& message) {
  if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST || !message.hwnd) return false;
  HWND host = GetParent(message.hwnd);
  if (!host || !GetPropW(host, kFailureSurfaceProperty)) return false;
  return IsDialogMessageW(host, &message) != FALSE;
}

// The process's Application User Model ID: the taskbar groups and pins the windows under it, and
// the installers' shortcuts carry the same one, whatever folder the program runs from. Looked
// up at run time (shell32 of Windows 7 and later).
void set_taskbar_identity(const std::string& identifier) {
  const std::string id = app_user_model_id(identifier);
  if (id.empty()) return;
  using Set = HRESULT(WINAPI*)(PCWSTR);
  if (auto set = system_function<Set>(L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID")) {
    set(widen(id).c_str());
  }
}

}  // namespace

Win32BackendImpl::Win32BackendImpl(Win32AppInfo info) : info_(std::move(info)) {
  set_taskbar_identity(info_.identifier);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Win32BackendImpl::task_window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kTaskWindowClass;
  RegisterClassExW(&wc);
  // A message-only window receives the tasks posted from any thread.
  task_window_ = CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  if (!task_window_) {
    throw std::runtime_error("cannot create the task window: " + system_message(GetLastError()));
  }
  SetWindowLongPtrW(task_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void Win32BackendImpl::set_info(Win32AppInfo info) {
  info_ = std::move(info);
  set_taskbar_identity(info_.identifier);
}

Win32BackendImpl::~Win32BackendImpl() {
  if (task_window_) {
    SetWindowLongPtrW(task_window_, GWLP_USERDATA, 0);
    DestroyWindow(task_window_);
  }
  if (com_initialized_) OleUninitialize();
}

LRESULT CALLBACK Win32BackendImpl::task_window_proc(HWND hwnd, UINT message, WPARAM wparam,
                                                    LPARAM lparam) {
  if (message == kRunTasks) {
    if (auto* self = reinterpret_cast<Win32BackendImpl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
      self->run_tasks();
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32BackendImpl::run_tasks() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(tasks_mu_);
    batch.swap(tasks_);
  }
  // One failing task neither ends the loop nor loses the tasks after it.
  for (auto& task : batch) {
    stop_exceptions("a posted task", 0, [&] {
      task();
      return 0;
    });
  }
}

void Win32BackendImpl::post(std::function<void()> task) {
  {
    std::lock_guard lock(tasks_mu_);
    tasks_.push_back(std::move(task));
  }
  PostMessageW(task_window_, kRunTasks, 0, 0);
}

void Win32BackendImpl::exit(int status) {
  post([this, status] {
    if (!exit_status_) exit_status_ = status;
    PostQuitMessage(0);
  });
}

void Win32BackendImpl::window_gone(HWND window) {
  std::erase_if(windows_, [window](const auto& entry) { return entry.second == window; });
}

HWND Win32BackendImpl::window_by_label(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

bool Win32BackendImpl::pump_until(const std::function<bool()>& done) {
  MSG message{};
  while (!done()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // The loop ends on it: hand it on to the outer loop.
      quit_received_ = true;
      PostQuitMessage(0);
      return false;
    }
    if (got == -1) return false;
    if (failure_surface_key(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

int Win32BackendImpl::run(std::function<void()> ready) {
  // Creating the event loop: the thread joins a single-threaded apartment (the web view's
  // objects and the drop targets need it), the process declares its scaling awareness and
  // dark-mode support, and the loader is asked once whether a runtime exists.
  if (SUCCEEDED(OleInitialize(nullptr))) com_initialized_ = true;
  declare_process_scaling_and_theme();
  runtime_available_ = available_browser_version().has_value();

  try {
    ready();
  } catch (...) {
    // A quit message that arrived while the windows were being created ends the loop as it
    // would have at any other time; the creation it cut short is no failure of the start.
    if (quit_received_) return exit_status_.value_or(0);
    throw;
  }

  // Whatever parameter a quit message carries, the loop ends with 0 unless exit() said
  // otherwise.
  MSG message{};
  while (true) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return exit_status_.value_or(0);
    if (got == -1) return exit_status_.value_or(0);
    if (failure_surface_key(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

std::unique_ptr<NativeWindow> Win32BackendImpl::create_window(const WindowDefinition& definition,
                                                              WindowObserver& observer) {
  // A web view that could not join the running browser process would fail only after its
  // window was made: refuse before anything is built. A proxy that is not a URL is reported by
  // the web view's creation.
  std::optional<BrowserProcessOptions> options;
  try {
    options = browser_process_options(definition);
  } catch (const InvalidProxyUrl&) {
  }
  if (options) {
    if (std::string refusal = browser_process_.refusal(definition.label, *options);
        !refusal.empty()) {
      throw std::runtime_error(refusal);
    }
  }
  return std::make_unique<Win32Window>(*this, definition, observer);
}

std::unique_ptr<NativeWebview> Win32BackendImpl::create_webview(NativeWindow& window,
                                                                const WebviewSetup& setup,
                                                                WebviewRequests& requests) {
  struct Outcome {
    bool finished = false;
    std::unique_ptr<NativeWebview> view;
    std::exception_ptr error;
  };
  // The completion may still come after a quit message ended the wait, so what it writes lives
  // in shared state, not on this stack.
  auto outcome = std::make_shared<Outcome>();
  create_webview_later(window, setup, requests,
                       [outcome](std::unique_ptr<NativeWebview> view, std::exception_ptr error) {
                         outcome->finished = true;
                         outcome->view = std::move(view);
                         outcome->error = error;
                       });
  if (!pump_until([&] { return outcome->finished; })) throw webview_creation_error(E_ABORT);
  if (outcome->error) std::rethrow_exception(outcome->error);
  return std::move(outcome->view);
}

void Win32BackendImpl::create_webview_later(NativeWindow& window, const WebviewSetup& setup,
                                            WebviewRequests& requests, WebviewCreated done) {
  std::unique_ptr<Win32Webview> view;
  try {
    // Before anything else: without a runtime the user is told, and nothing else is built.
    if (!runtime_available_.value_or(false)) {
      show_missing_runtime_dialog();
      throw std::runtime_error(std::string(kRuntimeErrorPrefix) +
                               std::string(kRuntimeMissingError));
    }
    auto* native = dynamic_cast<Win32Window*>(&window);
    if (!native || !native->hwnd()) {
      throw std::runtime_error(std::string(kRuntimeErrorPrefix) +
                               std::string(kCreateWebviewErrorPrefix) +
                               "not a window of this backend");
    }
    if (!setup.definition) {
      throw std::runtime_error(std::string(kRuntimeErrorPrefix) +
                               std::string(kCreateWebviewErrorPrefix) + "no window definition");
    }
    view = std::make_unique<Win32Webview>(*this, *native, setup, requests);
  } catch (...) {
    done(nullptr, std::current_exception());
    return;
  }
  // The web view in the making belongs to its own completion until it is handed over.
  Win32Webview& building = *view;
  auto owned = std::make_shared<std::unique_ptr<Win32Webview>>(std::move(view));
  building.start([owned, done = std::move(done)](std::exception_ptr error) {
    if (error) {
      owned->reset();
      done(nullptr, error);
    } else {
      done(std::move(*owned), nullptr);
    }
  });
}

std::vector<Monitor> Win32BackendImpl::monitors() const {
  std::vector<Monitor> result;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR handle, HDC, LPRECT, LPARAM param) -> BOOL {
        reinterpret_cast<std::vector<Monitor>*>(param)->push_back(describe_monitor(handle));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&result));
  return result;
}

std::optional<Monitor> Win32BackendImpl::primary_monitor() const {
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (!primary) return std::nullopt;
  return describe_monitor(primary);
}

PhysicalPosition Win32BackendImpl::cursor_position() const {
  POINT point{};
  GetCursorPos(&point);
  return {point.x, point.y};
}

}  // namespace tessary::host::win32
