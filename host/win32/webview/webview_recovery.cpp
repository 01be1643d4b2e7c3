// Engine failures of a web view: the runtime's reports, what the shell does about them (reload,
// build the engine again in the same window, or its own page), and the message the host window
// paints while no engine is left.
#include <cstdio>
#include <optional>

#include "host/recovery_page.hpp"
#include "host/win32/policy/failure_surface.hpp"
#include "host/win32/webview/web_messages.hpp"
#include "host/win32/webview/webview.hpp"
#include "host/win32/webview2/text.hpp"
#include "host/win32/webview2/webview2_abi.hpp"
#include "host/win32/window/system.hpp"

namespace tessary::host::win32 {

using namespace wv2;

namespace {

using ProcessFailed = Handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                              ICoreWebView2ProcessFailedEventArgs*>;
using BrowserProcessExited =
    Handler<ICoreWebView2BrowserProcessExitedEventHandler, ICoreWebView2Environment*,
            ICoreWebView2BrowserProcessExitedEventArgs*>;

struct FailureReport {
  int kind = 0;
  int reason = -1;               // none reported
  std::optional<int> exit_code;  // none reported
};

// None when the report does not say what failed.
std::optional<FailureReport> read_report(ICoreWebView2ProcessFailedEventArgs* args) {
  FailureReport report;
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) return std::nullopt;
  report.kind = kind;
  void* raw = nullptr;
  if (SUCCEEDED(args->QueryInterface(kIid<ICoreWebView2ProcessFailedEventArgs2>, &raw)) && raw) {
    auto* args2 = static_cast<ICoreWebView2ProcessFailedEventArgs2*>(raw);
    COREWEBVIEW2_PROCESS_FAILED_REASON reason{};
    if (SUCCEEDED(args2->get_Reason(&reason))) report.reason = reason;
    int exit_code = 0;
    if (SUCCEEDED(args2->get_ExitCode(&exit_code))) report.exit_code = exit_code;
    args2->Release();
  }
  return report;
}

std::string window_title(HWND window) {
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  return narrow(title);
}

}  // namespace

void Win32Webview::attach_failure_handlers() {
  // Every failure is logged at once; what to do about it runs from the loop, never inside the
  // runtime's handler. A runtime without the events leaves the web view as it is.
  std::weak_ptr<bool> alive = alive_;
  const unsigned build = build_;
  EventRegistrationToken token{};
  webview_->add_ProcessFailed(
      ProcessFailed::make([this, alive, build](
                              ICoreWebView2*,
                              ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
        const auto live = alive.lock();
        if (!args || !live || !*live || build != build_) return S_OK;
        const auto read = read_report(args);
        if (!read) return S_OK;
        const FailureReport report = *read;
        // Repeats of one hang are told apart from a new one by when the runtime raised them.
        const auto reported = std::chrono::steady_clock::now();
        const std::string line =
            failure_log_line(label_, process_failed_kind_name(report.kind),
                             process_failed_reason_name(report.reason), report.exit_code);
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        backend_.post([this, alive, build, report, reported] {
          const auto still = alive.lock();
          if (still && *still && build == build_) {
            on_process_failed(report.kind, report.reason, report.exit_code, reported);
          }
        });
        return S_OK;
      }).get(),
      &token);
  auto environment5 = environment_.as<ICoreWebView2Environment5>();
  if (!environment5) return;
  // Reported by the environment the dead engine came from, which is kept until then.
  ICoreWebView2Environment* reporter = environment_.get();
  environment5->add_BrowserProcessExited(
      BrowserProcessExited::make([this, alive, reporter](
                                     ICoreWebView2Environment*,
                                     ICoreWebView2BrowserProcessExitedEventArgs* args) -> HRESULT {
        // A group that ended because its last web view closed is no failure.
        COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
        if (args) args->get_BrowserProcessExitKind(&kind);
        if (kind != COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED) return S_OK;
        backend_.post([this, alive, reporter] {
          const auto live = alive.lock();
          if (live && *live && environment_.get() == reporter) browser_process_exited();
        });
        return S_OK;
      }).get(),
      &token);
}

void Win32Webview::leave_page_fullscreen() {
  // The element that was shown in full screen is gone, and with it the page's way out.
  if (!std::exchange(page_fullscreen_, false) || !window_) return;
  window_->set_fullscreen(false);
}

void Win32Webview::note_committed_address() {
  if (!webview_ || recovery_.showing_failure_page()) return;
  CoTaskString source;
  if (FAILED(webview_->get_Source(source.put())) || !source.get()) return;
  std::string address = narrow(source.get());
  if (is_engine_document(address)) return;
  committed_url_ = std::move(address);
}

std::string Win32Webview::retry_address() const {
  return committed_url_.empty() ? start_url_ : committed_url_;
}

void Win32Webview::on_process_failed(int kind, int reason, std::optional<int> exit_code,
                                     std::chrono::steady_clock::time_point reported) {
  const EngineFailure failure = engine_failure_of_kind(kind);
  if (dead_ && failure != EngineFailure::browser_process_exited) return;
  const RecoveryAction action = weigh_process_failure(recovery_, unresponsive_, failure, reported);
  const std::string detail = std::string(process_failed_kind_name(kind)) + " (" +
                             std::string(process_failed_reason_name(reason)) + ", exit code " +
                             exit_code_text(exit_code) + ")";
  if (failure == EngineFailure::renderer_exited) {
    // Every frame of the page went with its renderer, and with it whatever it showed in full
    // screen.
    end_top_document();
    leave_page_fullscreen();
  }
  if (failure == EngineFailure::browser_process_exited) {
    drop_dead_engine();
    if (action == RecoveryAction::recreate) {
      rebuild_wanted_ = true;
      // A new environment on the same folder belongs after the old group let go of it.
      if (browser_released_) start_rebuild();
    } else if (action == RecoveryAction::show_failure_page) {
      show_failure_surface(failure, detail);
      // A creation whose first engine died hands over its window, with the message and Retry.
      if (created_) creation_finished(nullptr);
    }
    return;
  }
  switch (action) {
    case RecoveryAction::none:
    case RecoveryAction::recreate:
      return;
    case RecoveryAction::reload:
    case RecoveryAction::end_renderer_and_reload:
      // The runtime has no call that ends one renderer; reloading is its documented recovery
      // from a hung renderer as from one that exited.
      unresponsive_.reset();
      if (webview_) webview_->Reload();
      return;
    case RecoveryAction::show_failure_page:
      unresponsive_.reset();
      show_failure_page(failure, detail);
      return;
  }
}

void Win32Webview::drop_dead_engine() {
  // The web view is closed for good: every call on it fails. The environment stays until its
  // group reports that it let go of the profile folder (a report that may already have come);
  // whatever the dead engine's build still had under way is stale.
  dead_ = true;
  building_ = false;
  leave_page_fullscreen();
  ++build_;
  // Every request the dead engine raised went with its browser process: none can reach the
  // network now, and none can be answered.
  held_requests_.clear();
  end_top_document();
  release_engine();
}

void Win32Webview::browser_process_exited() {
  // The two reports of a failed browser come in either order: one that comes before this web
  // view's ProcessFailed is kept, and that report then rebuilds at once.
  browser_released_ = true;
  if (dead_ && rebuild_wanted_) start_rebuild();
}

void Win32Webview::start_rebuild() {
  // The same steps as the first creation, in the same host window: definition, settings,
  // handlers and bridge scripts, the page once every script is registered.
  rebuild_wanted_ = false;
  browser_released_ = false;
  environment_.reset();
  building_ = true;
  ++build_;
  creation_step([this] { open_environment(); });
}

void Win32Webview::rebuild_failed(const std::string& why) {
  std::fprintf(stderr, "tessary: web view %s: the web engine could not be started again: %s\n",
               label_.c_str(), why.c_str());
  std::fflush(stderr);
  drop_dead_engine();
  environment_.reset();
  // Nothing is left to wait for: Retry starts a new engine at once.
  browser_released_ = true;
  show_failure_surface(EngineFailure::browser_process_exited, why, false);
}

void Win32Webview::show_failure_page(EngineFailure failure, const std::string& detail) {
  if (!webview_) return show_failure_surface(failure, detail);
  RecoveryPage page;
  page.product_name = window_ ? window_title(window_->hwnd()) : std::string();
  page.failure = failure;
  page.detail = detail;
  page.retry_address = retry_address();
  // A document of its own (about:blank), never the local origin; the bridge refuses it while it
  // is shown.
  end_top_document();
  showing_own_page_ = true;
  if (FAILED(webview_->NavigateToString(widen(render_recovery_page(page)).c_str()))) {
    showing_own_page_ = false;
    show_failure_surface(failure, detail);
  }
}

void Win32Webview::show_failure_surface(EngineFailure failure, const std::string& detail,
                                        bool gave_up) {
  if (!host_) return;
  const std::wstring message =
      widen(std::string(failure_words(failure)) + "\n\n" +
            (gave_up ? "It was restarted several times within a minute and failed each time. "
                       "Retry starts it once more."
                     : "It could not be started again. Retry tries once more.") +
            "\n\n" + detail);
  const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
  // A text control, not painted words, so that screen readers find the message; the host window
  // gives it the system's colours (WM_CTLCOLORSTATIC).
  if (!message_control_) {
    message_control_ =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 0, 0, 0,
                        0, host_, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!message_control_) return;
    SendMessageW(message_control_, WM_SETFONT, font, FALSE);
  }
  SetWindowTextW(message_control_, message.c_str());
  if (!retry_button_) {
    retry_button_ = CreateWindowExW(
        0, L"BUTTON", L"Retry", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0,
        host_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRetryButtonId)),
        GetModuleHandleW(nullptr), nullptr);
    if (retry_button_) SendMessageW(retry_button_, WM_SETFONT, font, FALSE);
  }
  // The loop hands this window's keys to the system's dialog handling: Enter presses Retry.
  SetPropW(host_, kFailureSurfaceProperty, host_);
  layout_failure_surface();
  InvalidateRect(host_, nullptr, TRUE);
  // Retry has the keyboard focus while the window is active, or as soon as it is.
  if (retry_button_ && GetActiveWindow() == GetAncestor(host_, GA_ROOT)) SetFocus(retry_button_);
}

void Win32Webview::layout_failure_surface() {
  if (!host_ || !message_control_) return;
  RECT client{};
  GetClientRect(host_, &client);
  const double scale = static_cast<double>(dpi_of_window(host_)) / 96.0;
  // The message's height at the width it wraps to, in the control's own font.
  const int length = GetWindowTextLengthW(message_control_);
  std::wstring message(static_cast<std::size_t>(length) + 1, L'\0');
  message.resize(
      static_cast<std::size_t>(GetWindowTextW(message_control_, message.data(), length + 1)));
  RECT measured{0, 0, failure_message_width(client.right, scale), 0};
  if (HDC dc = GetDC(message_control_)) {
    const HGDIOBJ old = SelectObject(
        dc, reinterpret_cast<HGDIOBJ>(SendMessageW(message_control_, WM_GETFONT, 0, 0)));
    DrawTextW(dc, message.c_str(), static_cast<int>(message.size()), &measured,
              DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(message_control_, dc);
  }
  const FailureSurfaceLayout layout =
      failure_surface_layout(client.right, client.bottom, measured.bottom - measured.top, scale);
  MoveWindow(message_control_, layout.message.left, layout.message.top, layout.message.width,
             layout.message.height, TRUE);
  if (retry_button_) {
    MoveWindow(retry_button_, layout.retry.left, layout.retry.top, layout.retry.width,
               layout.retry.height, TRUE);
  }
}

void Win32Webview::clear_failure_surface() {
  const bool had_focus = retry_button_ && GetFocus() == retry_button_;
  if (message_control_) DestroyWindow(std::exchange(message_control_, nullptr));
  if (retry_button_) DestroyWindow(std::exchange(retry_button_, nullptr));
  if (host_) {
    RemovePropW(host_, kFailureSurfaceProperty);
    InvalidateRect(host_, nullptr, TRUE);
    // The focus the button had goes back to the host window, and from it to the new engine.
    if (had_focus) SetFocus(host_);
  }
}

void Win32Webview::retry() {
  recovery_.on_retry();
  clear_failure_surface();
  if (!dead_) {
    // The engine lives but could not show the shell's page: load the application again.
    if (webview_) webview_->Navigate(widen(retry_address()).c_str());
    return;
  }
  if (browser_released_) {
    start_rebuild();
  } else {
    rebuild_wanted_ = true;
  }
}

}  // namespace tessary::host::win32
