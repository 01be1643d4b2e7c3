// Creation of a web view (profile folder, host window, switches, language, environment,
// controller, settings, handlers, scripts, navigation), its rebuild, and its end. Its documents,
// its requests and its commands have files of their own (webview_documents.cpp,
// webview_requests.cpp, webview_commands.cpp).
#include "host/win32/webview/webview.hpp"

#include <ole2.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "bridge/js_sources.hpp"
#include "host/shell_address.hpp"
#include "host/win32/policy/background_throttling.hpp"
#include "host/win32/policy/held_reply.hpp"
#include "host/win32/policy/missing_runtime.hpp"
#include "host/win32/policy/profile_folder_win.hpp"
#include "host/win32/policy/switch_line.hpp"
#include "host/win32/webview/environment_options.hpp"
#include "host/win32/webview/web_messages.hpp"
#include "host/win32/webview/webview_check.hpp"
#include "host/win32/webview/webview_requests.hpp"
#include "host/win32/webview2/boundary.hpp"
#include "host/win32/webview2/loader.hpp"
#include "host/win32/webview2/text.hpp"
#include "host/win32/webview2/webview2_abi.hpp"
#include "host/win32/window/system.hpp"

namespace tessary::host::win32 {

using namespace wv2;

namespace {

constexpr wchar_t kHostClass[] = L"TessaryWebviewHost";

// Creates `folder` and every folder above it that is missing. Returns 0 when the folder exists
// afterwards, else the error of creating it. Failures above it are passed over: a drive root or
// a network share cannot be created but is there.
DWORD create_folder_with_parents(const std::wstring& folder) {
  for (std::size_t i = 1; i < folder.size(); ++i) {
    if (folder[i] != L'\\' && folder[i] != L'/') continue;
    CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
  }
  if (CreateDirectoryW(folder.c_str(), nullptr)) return 0;
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return 0;
  return error;
}

// The runtime refuses an environment whose options differ from those of the browser process
// already running on the profile folder (another copy of the program, or a web view this one
// has not counted).
void check_environment_outcome(HRESULT result) {
  if (result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE)) {
    throw std::runtime_error(std::string(kRuntimeErrorPrefix) +
                             std::string(kCreateWebviewErrorPrefix) +
                             "the profile folder's browser process runs with other options");
  }
  check(result);
}

std::wstring local_app_data() {
  PWSTR path = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) || !path) {
    if (path) CoTaskMemFree(path);
    throw std::runtime_error(std::string(kRuntimeErrorPrefix) +
                             "cannot find the local application-data folder");
  }
  std::wstring folder = path;
  CoTaskMemFree(path);
  return folder;
}

std::wstring user_language() {
  wchar_t name[32] = {};
  const LCID lcid = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (LCIDToLocaleName(lcid, name, 32, LOCALE_ALLOW_NEUTRAL_NAMES) == 0) return {};
  return name;
}

// While no engine is left, the host window shows the failure message itself (a text control)
// over the system's window colour, with a Retry button under it.
void paint_failure_background(HWND hwnd) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client{};
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  EndPaint(hwnd, &paint);
}

LRESULT handle_host_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* webview = reinterpret_cast<Win32Webview*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_SETFOCUS:
      // Pass the focus on to the Retry button, or to the browser's own window inside.
      if (webview && webview->retry_button()) {
        SetFocus(webview->retry_button());
      } else if (HWND child = GetWindow(hwnd, GW_CHILD)) {
        SetFocus(child);
      }
      return 0;
    case WM_PARENTNOTIFY:
      // Sent for every window made or destroyed below this one, at any depth.
      if (webview && (LOWORD(wparam) == WM_CREATE || LOWORD(wparam) == WM_DESTROY)) {
        webview->runtime_window_changed(reinterpret_cast<HWND>(lparam),
                                        LOWORD(wparam) == WM_CREATE);
      }
      break;
    case WM_DESTROY:
      RemovePropW(hwnd, kFailureSurfaceProperty);
      break;
    case WM_PAINT:
      if (!webview || !webview->failure_surface_shown()) break;
      paint_failure_background(hwnd);
      return 0;
    case WM_CTLCOLORSTATIC:
      // The message in the system's colours, high contrast included.
      if (!webview || !webview->failure_surface_shown()) break;
      SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
      if (webview && webview->failure_surface_shown()) InvalidateRect(hwnd, nullptr, TRUE);
      break;
    case WM_SIZE:
      if (webview) webview->layout_failure_surface();
      break;
    case WM_COMMAND:
      // A click, Space on the focused button, or Enter (the loop's dialog keys send the default
      // button's id).
      if (webview && LOWORD(wparam) == Win32Webview::kRetryButtonId &&
          HIWORD(wparam) == BN_CLICKED && webview->failure_surface_shown()) {
        webview->retry();
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK host_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return stop_exceptions("a web view window message", LRESULT{0},
                         [&] { return handle_host_message(hwnd, message, wparam, lparam); });
}

}  // namespace

std::runtime_error webview_creation_error(HRESULT result) {
  return std::runtime_error(
      std::string(kRuntimeErrorPrefix) + std::string(kCreateWebviewErrorPrefix) +
      std::string(kWebView2ErrorPrefix) + system_message(static_cast<unsigned long>(result)));
}

// Files dropped on the window: the shell, not the browser, receives them.
// COM objects die through Release; the interfaces have no destructors by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class DropTarget final : public IDropTarget {
 public:
  DropTarget(HWND host, WebviewHost& backend, std::function<void(const DragEvent&)> report)
      : host_(host), backend_(backend), report_(std::move(report)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
      *object = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL point,
                                      DWORD* effect) override {
    paths_ = file_paths(data);
    accepting_ = !paths_.empty();
    if (accepting_) send(DragKind::Enter, point, paths_);
    if (effect) *effect = accepting_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL point, DWORD* effect) override {
    if (accepting_) send(DragKind::Over, point, {});
    if (effect) *effect = accepting_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    if (accepting_) send(DragKind::Leave, POINTL{0, 0}, {});
    accepting_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
    auto paths = file_paths(data);
    if (!paths.empty()) send(DragKind::Drop, point, std::move(paths));
    accepting_ = false;
    if (effect) *effect = DROPEFFECT_COPY;
    return S_OK;
  }

 private:
  ~DropTarget() = default;

  static std::vector<std::string> file_paths(IDataObject* data) {
    std::vector<std::string> paths;
    if (!data) return paths;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return paths;
    if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(length);
        paths.push_back(narrow(path));
      }
      GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return paths;
  }

  void send(DragKind kind, POINTL point, std::vector<std::string> paths) {
    POINT client{point.x, point.y};
    ScreenToClient(host_, &client);
    DragEvent event;
    event.kind = kind;
    event.paths = std::move(paths);
    event.x = client.x;
    event.y = client.y;
    report_(event);
  }

  std::atomic<ULONG> refs_{1};
  HWND host_;
  WebviewHost& backend_;
  std::function<void(const DragEvent&)> report_;
  std::vector<std::string> paths_;
  bool accepting_ = false;
};
#pragma GCC diagnostic pop

Win32Webview::Win32Webview(WebviewHost& backend, Win32Window& window, const WebviewSetup& setup,
                           WebviewRequests& requests)
    : backend_(backend),
      window_(&window),
      requests_(requests),
      definition_(*setup.definition),
      label_(setup.label),
      start_url_(setup.start_url),
      scripts_(setup.scripts),
      // `visible` belongs to the window: the web view itself starts shown, so that the page
      // appears when a window made hidden is shown later.
      hidden_page_(definition_.background_throttling, true,
                   IsIconic(window.hwnd()) || !IsWindowVisible(window.hwnd())) {
  create_host_window();
  // From now on the window tells this object when it goes, also while the runtime builds it.
  window.attach_webview(this);
}

Win32Webview::~Win32Webview() {
  close();
}

void Win32Webview::join_browser_process(const BrowserProcessOptions& options) {
  backend_.browser_process().join(options);
  in_browser_process_ = true;
}

void Win32Webview::start(std::function<void(std::exception_ptr)> done) {
  created_ = std::move(done);
  building_ = true;
  creation_step([this] { open_environment(); });
}

void Win32Webview::creation_step(std::function<void()> step, unsigned build) {
  // Every step runs from the loop, never inside the runtime's handler that led to it: the
  // runtime raises nothing while one of its handlers runs.
  backend_.post([this, alive = std::weak_ptr<bool>(alive_), build, step = std::move(step)] {
    const auto live = alive.lock();
    if (!live || !*live || !building_ || build != build_) return;
    try {
      step();
    } catch (...) {
      creation_finished(std::current_exception());
    }
  });
}

void Win32Webview::creation_finished(std::exception_ptr error) {
  // A first creation ends through its callback whatever stopped it (its window closed, its
  // engine died); the callback owns this object until then.
  if (!building_ && !created_) return;
  building_ = false;
  if (auto done = std::exchange(created_, nullptr)) {
    // A failed creation leaves nothing of the web view behind; its window is the caller's.
    if (error) close();
    backend_.post([done = std::move(done), error] { done(error); });
    return;
  }
  // An engine built again after a failure: the window stays, with the failure message.
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& failure) {
      rebuild_failed(failure.what());
    } catch (...) {
      rebuild_failed("unknown error");
    }
  }
}

void Win32Webview::close() {
  *alive_ = false;
  building_ = false;
  // A failure of the engine while the web view goes changes nothing.
  recovery_.on_shutdown();
  if (std::exchange(in_browser_process_, false)) backend_.browser_process().leave();
  backend_.profile_settings().leave(reinterpret_cast<std::uintptr_t>(this));
  if (window_) window_->detach_webview(this);
  release_engine();
  environment_.reset();
  if (host_) {
    SetWindowLongPtrW(host_, GWLP_USERDATA, 0);
    DestroyWindow(host_);
    host_ = nullptr;
  }
  retry_button_ = nullptr;
  message_control_ = nullptr;
}

void Win32Webview::release_engine() {
  release_drop_targets();
  devtools_calls_.reset();
  frame_messages_.reset();
  if (controller_) controller_->Close();
  controller_.reset();
  webview_.reset();
}

void Win32Webview::parent_destroyed() {
  // The host window went with its parent, and its Retry button with it.
  host_ = nullptr;
  close();
  window_ = nullptr;
  creation_finished(std::make_exception_ptr(
      std::runtime_error(std::string(kRuntimeErrorPrefix) + std::string(kCreateWebviewErrorPrefix) +
                         "the window was closed before its web view was ready")));
}

void Win32Webview::create_host_window() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = host_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kHostClass;
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered)
    throw std::runtime_error(std::string(kRuntimeErrorPrefix) +
                             "cannot register the web view window class");
  RECT client{};
  GetClientRect(window_->hwnd(), &client);
  const DWORD style = WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE;
  host_ = CreateWindowExW(0, kHostClass, L"", style, 0, 0, client.right, client.bottom,
                          window_->hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!host_) {
    throw std::runtime_error(
        std::string(kRuntimeErrorPrefix) +
        "cannot create the web view window: " + system_message(GetLastError()));
  }
  SetWindowPos(host_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowLongPtrW(host_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void Win32Webview::open_environment() {
  // Profile folder, created with its parents; the runtime keeps its own layout inside. The
  // definition's dataDirectory does not move it (see profile_folder).
  const std::string folder = profile_folder(narrow(local_app_data()), backend_.identifier());
  if (const DWORD error = create_folder_with_parents(widen(folder)); error != 0) {
    throw std::runtime_error(std::string(kRuntimeErrorPrefix) +
                             std::system_category().message(static_cast<int>(error)));
  }

  BrowserProcessOptions process_options;
  try {
    process_options = browser_process_options(definition_);
  } catch (const InvalidProxyUrl& invalid) {
    throw std::runtime_error(std::string(kRuntimeErrorPrefix) + invalid.what());
  }
  EnvironmentOptionValues values;
  values.additional_browser_arguments = widen(process_options.arguments);
  values.language = user_language();
  values.browser_extensions = process_options.extensions;
  values.fluent_overlay_scroll_bars = process_options.fluent_overlay_scroll_bars;
  auto options = make_environment_options(std::move(values));
  // Counted from the request on, so that a window asked for while this one is still being built
  // is measured against these options too; close() leaves again. An engine built again after
  // its browser process exited takes the same options and is counted already.
  if (!in_browser_process_) join_browser_process(process_options);

  auto environment_done = EnvironmentCompleted::make(
      [this, alive = std::weak_ptr<bool>(alive_), build = build_](
          HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        if (alive.expired()) return S_OK;
        ComPtr<ICoreWebView2Environment> held;
        if (environment) {
          environment->AddRef();
          held = ComPtr<ICoreWebView2Environment>::adopt(environment);
        }
        creation_step(
            [this, result, held] {
              check_environment_outcome(SUCCEEDED(result) && !held ? E_POINTER : result);
              environment_ = held;
              open_controller();
            },
            build);
        return S_OK;
      });
  check(create_environment(widen(folder), options.get(), environment_done));
}

void Win32Webview::open_controller() {
  auto controller_done = ControllerCompleted::make(
      [this, alive = std::weak_ptr<bool>(alive_), build = build_](
          HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        if (alive.expired()) return S_OK;
        ComPtr<ICoreWebView2Controller> held;
        if (controller) {
          controller->AddRef();
          held = ComPtr<ICoreWebView2Controller>::adopt(controller);
        }
        creation_step(
            [this, result, held] {
              const HRESULT outcome = SUCCEEDED(result) && !held ? E_POINTER : result;
              if (FAILED(outcome) && retry_controller_creation(outcome, controller_retries_)) {
                ++controller_retries_;
                std::fprintf(stderr,
                             "tessary: web view %s: the runtime could not make its controller "
                             "(%s); trying once more from a new environment\n",
                             label_.c_str(),
                             system_message(static_cast<unsigned long>(outcome)).c_str());
                std::fflush(stderr);
                environment_.reset();
                open_environment();
                return;
              }
              controller_retries_ = 0;
              check_environment_outcome(outcome);
              controller_ = held;
              check(controller_->get_CoreWebView2(webview_.put()));
              if (!webview_) check(E_POINTER);
              // An engine again: only it is new, the window stays as it is.
              dead_ = false;
              clear_failure_surface();
              set_up_webview();
            },
            build);
        return S_OK;
      });
  if (auto environment10 = environment_.as<ICoreWebView2Environment10>()) {
    ComPtr<ICoreWebView2ControllerOptions> controller_options;
    check(environment10->CreateCoreWebView2ControllerOptions(controller_options.put()));
    if (!controller_options) check(E_POINTER);
    check(controller_options->put_IsInPrivateModeEnabled(definition_.incognito ? TRUE : FALSE));
    if (definition_.background_color) {
      if (auto options3 = controller_options.as<ICoreWebView2ControllerOptions3>()) {
        const Color& c = *definition_.background_color;
        options3->put_DefaultBackgroundColor(
            {static_cast<BYTE>(c.a == 0 ? 0 : 255), c.r, c.g, c.b});
      }
    }
    check(environment10->CreateCoreWebView2ControllerWithOptions(host_, controller_options.get(),
                                                                 controller_done.get()));
  } else {
    check(environment_->CreateCoreWebView2Controller(host_, controller_done.get()));
  }
}

void Win32Webview::set_up_webview() {
  if (!window_) return;
  join_profile();
  if (definition_.background_color || definition_.transparent) {
    if (auto controller2 = controller_.as<ICoreWebView2Controller2>()) {
      COREWEBVIEW2_COLOR color{255, 255, 255, 255};
      if (definition_.background_color) {
        const Color& c = *definition_.background_color;
        color = {static_cast<BYTE>(c.a == 0 ? 0 : 255), c.r, c.g, c.b};
      }
      if (definition_.transparent) color.A = 0;
      controller2->put_DefaultBackgroundColor(color);
    }
  }
  // What the app set by command outlives an engine built again after a failure.
  if (background_) set_background(*background_);
  if (zoom_) controller_->put_ZoomFactor(*zoom_);
  apply_settings();
  attach_handlers();
  attach_failure_handlers();
  // The first document needs the bridge: navigation waits for every script's completion.
  add_scripts();
}

void Win32Webview::show_page() {
  if (!window_) return;
  // A new engine starts at the start address; one built again after a failure comes back to the
  // page that was shown.
  const bool first = static_cast<bool>(created_);
  const std::string address = retry_address();
  if (address != "about:blank") check(webview_->Navigate(widen(address).c_str()));
  check(controller_->put_IsVisible(hidden_page_.visible() ? TRUE : FALSE));
  // Whether the runtime raises GotFocus inside MoveFocus is not documented: its handler comes
  // first, so that the window hears of the focus either way.
  attach_window_handlers();
  // The window keeps its focus across a rebuild: the new page has it when the window has.
  if (first ? definition_.focus : GetForegroundWindow() == window_->hwnd()) {
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  if (definition_.drag_drop_enabled) register_drop_targets();
  fit_to_parent();
  creation_finished(nullptr);
}

void Win32Webview::apply_settings() {
  ComPtr<ICoreWebView2Settings> settings;
  check(webview_->get_Settings(settings.put()));
  if (!settings) check(E_POINTER);
  check(settings->put_IsStatusBarEnabled(FALSE));
  check(settings->put_AreDefaultContextMenusEnabled(TRUE));
  check(settings->put_IsZoomControlEnabled(definition_.zoom_hotkeys_enabled ? TRUE : FALSE));
  check(settings->put_AreDevToolsEnabled(definition_.devtools.value_or(true) ? TRUE : FALSE));
  check(settings->put_IsScriptEnabled(definition_.javascript_disabled ? FALSE : TRUE));
  if (definition_.user_agent) {
    if (auto s2 = settings.as<ICoreWebView2Settings2>()) {
      check(s2->put_UserAgent(widen(*definition_.user_agent).c_str()));
    }
  }
  // The browser's accelerator keys stay on: nothing in a window definition switches them off.
  if (auto s4 = settings.as<ICoreWebView2Settings4>()) {
    // Profile-wide: what every window of the profile agrees on (join_profile).
    check(s4->put_IsGeneralAutofillEnabled(profile_values_.autofill ? TRUE : FALSE));
  }
  if (auto s5 = settings.as<ICoreWebView2Settings5>()) {
    check(s5->put_IsPinchZoomEnabled(definition_.zoom_hotkeys_enabled ? TRUE : FALSE));
  }
  if (auto s6 = settings.as<ICoreWebView2Settings6>()) {
    check(s6->put_IsSwipeNavigationEnabled(FALSE));
  }
  if (auto s9 = settings.as<ICoreWebView2Settings9>()) {
    check(s9->put_IsNonClientRegionSupportEnabled(TRUE));
  }
}

void Win32Webview::attach_handlers() {
  std::weak_ptr<bool> alive = alive_;
  EventRegistrationToken token{};

  check(webview_->add_WindowCloseRequested(
      WindowCloseRequested::make([this, alive](ICoreWebView2*, IUnknown*) -> HRESULT {
        // Closing inside the runtime's own callback would pull the web view from under it.
        backend_.post([this, alive] {
          if (alive.expired()) return;
          close();
          requests_.close_requested();
        });
        return S_OK;
      }).get(),
      &token));

  check(webview_->add_NewWindowRequested(
      NewWindowRequested::make([](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        // Handled with no new web view: nothing opens and the page stays as it is.
        return args ? args->put_Handled(TRUE) : S_OK;
      }).get(),
      &token));

  attach_document_handlers();
  if (auto webview4 = webview_.as<ICoreWebView2_4>()) {
    check(webview4->add_DownloadStarting(
        DownloadStarting::make([](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
          // Keep the proposed path; handled hides the runtime's download dialog.
          return args ? args->put_Handled(TRUE) : S_OK;
        }).get(),
        &token));
  }

  attach_request_handlers();
}

namespace {

constexpr char kTopDocumentOnly[] =
    "if (window !== window.top) throw new Error('the shell gives no bridge to frames on this "
    "web view runtime; update the runtime');\n";

}  // namespace

void Win32Webview::add_scripts() {
  // window.ipc first: the list's scripts fall back to it when the ipc scheme is blocked. The
  // runtime's hook has no main-frame-only switch, so every script runs in every document it
  // covers, frames included; the flag stays with the list.
  std::vector<std::wstring> texts{widen(std::string(bridge::js::web_message_windows))};
  for (const auto& script : scripts_) texts.push_back(widen(script.text));
  // A frame whose requests the runtime does not raise would send the invoke key to the
  // network: on such a runtime no frame gets the bridge. The check stops each script before
  // its first statement and leaves the top document's unchanged.
  if (!sees_every_request_) {
    for (auto& text : texts) text.insert(0, widen(kTopDocumentOnly));
  }
  // A script is only sure to run in documents created after its completion.
  scripts_pending_ = texts.size();
  auto added = ScriptAdded::make([this, alive = std::weak_ptr<bool>(alive_), build = build_](
                                     HRESULT result, LPCWSTR) -> HRESULT {
    if (alive.expired()) return S_OK;
    creation_step(
        [this, result] {
          check(result);
          if (scripts_pending_ > 0 && --scripts_pending_ == 0) show_page();
        },
        build);
    return S_OK;
  });
  for (const auto& text : texts) {
    check(webview_->AddScriptToExecuteOnDocumentCreated(text.c_str(), added.get()));
  }
}

void Win32Webview::register_drop_targets() {
  if (auto controller4 = controller_.as<ICoreWebView2Controller4>()) {
    controller4->put_AllowExternalDrop(FALSE);
  }
  drop_target_ = new DropTarget(
      host_, backend_, [this, alive = std::weak_ptr<bool>(alive_)](const DragEvent& event) {
        if (!alive.expired() && window_) window_->report_drag(event);
      });
  // The windows there now; those the runtime adds later come through runtime_window_changed.
  register_drop_windows_in(host_);
  watch_nested_windows(true);
}

}  // namespace tessary::host::win32
