// A WebView2 web view in a host child window of a native window.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/engine_recovery.hpp"
#include "host/win32/policy/background_throttling.hpp"
#include "host/win32/policy/browser_process_options.hpp"
#include "host/win32/policy/document_scripts.hpp"
#include "host/win32/policy/webview2_failure.hpp"
#include "host/win32/policy/webview_commands.hpp"
#include "host/win32/webview/held_requests.hpp"
#include "host/win32/webview/webview_host.hpp"
#include "host/win32/window/window.hpp"

namespace tessary::host::win32 {

class DropTarget;
class FrameMessages;

// The error of a web view creation that the runtime failed with `result`.
std::runtime_error webview_creation_error(HRESULT result);

class Win32Webview final : public NativeWebview, public WindowContent {
 public:
  // Makes the host window and joins the window; throws std::runtime_error with the error's text.
  // The runtime builds the rest after start().
  Win32Webview(WebviewHost& backend, Win32Window& window, const WebviewSetup& setup,
               WebviewRequests& requests);
  ~Win32Webview() override;

  // Has the runtime build the web view, step by step from the loop (never waiting inside one of
  // the runtime's handlers), and navigate once every bridge script is registered. `done` runs
  // once, from the loop: with no error when the page is on its way, else with the
  // std::runtime_error that ended the creation (nothing of the web view is left then).
  void start(std::function<void(std::exception_ptr)> done);

  void eval(std::string script) override;
  void eval_in_document(std::string script, const DocumentToken& document) override;
  void apply(std::string_view command, const Json& value) override;
  PhysicalPosition position() const override;
  PhysicalSize size() const override;
  std::string url() const override;
  void clear_browsing_data(std::function<void(std::optional<std::string> error)> done) override;

  // Called by the native window, on the main thread.
  void fit_to_parent() override;
  void parent_moved() override;
  void focus() override;
  void parent_destroyed() override;
  void set_color_scheme(Theme theme) override;
  void set_background(std::optional<Color> color) override;
  void window_changed(bool minimized, bool hidden) override;
  // The runtime made (or destroyed) `window` inside the web view's window.
  void runtime_window_changed(HWND window, bool created);
  // A window of this process was made (or destroyed) anywhere (webview_drop.cpp).
  void nested_window_changed(HWND window, bool created);

  // For the host window: its own failure surface while no engine is left (the message in a text
  // control and the Retry button, which has the focus). The button's id is IDOK's, which the
  // loop's dialog keys send for Enter.
  static constexpr int kRetryButtonId = IDOK;
  bool failure_surface_shown() const { return message_control_ != nullptr; }
  HWND retry_button() const { return retry_button_; }
  void retry();
  void layout_failure_surface();

 private:
  void create_host_window();
  // Runs `step` from the loop while build `build` of the engine is the one under way.
  void creation_step(std::function<void()> step, unsigned build);
  void creation_step(std::function<void()> step) { creation_step(std::move(step), build_); }
  void creation_finished(std::exception_ptr error);
  void open_environment();
  void open_controller();
  void set_up_webview();
  void show_page();
  void apply_settings();
  void attach_handlers();
  // The top document's and its iframes' navigations and messages (webview_documents.cpp).
  void attach_document_handlers();
  // The filters of the shell's addresses and their requests (webview_requests.cpp).
  void attach_request_handlers();
  void add_scripts();
  void register_drop_targets();
  // Registers the drop target on `parent`'s descendants (webview_drop.cpp).
  void register_drop_windows_in(HWND parent);
  void register_drop_window(HWND window);
  // Joins (or leaves) the web views told of every window this process makes.
  void watch_nested_windows(bool on);
  // Revokes every drop registration and leaves the watch (webview_drop.cpp).
  void release_drop_targets();
  // Lets go of the engine: drop targets, frame messages, controller and web view. The window,
  // the environment and the browser-process membership stay.
  void release_engine();
  void close();
  void attach_window_handlers();

  void attach_key_handler();
  void run_editing_command(const Json& name);
  void on_resource_request(wv2::ICoreWebView2WebResourceRequestedEventArgs* args);
  // Answers with `response`, or, when none can be made, keeps the request: a request under the
  // shell's addresses never goes on to the network.
  void answer_or_hold(wv2::ICoreWebView2WebResourceRequestedEventArgs* args,
                      const HttpResponse& response);
  // Answers kept requests the table let go of with the fixed response; one for which even that
  // cannot be made stays kept.
  void release_kept(std::vector<HeldRequests::Entry> due);
  // Sets the response; false when none could be made (the request would go to the network).
  bool answer_request(wv2::ICoreWebView2WebResourceRequestedEventArgs* args,
                      const HttpResponse& response);
  void on_web_message(wv2::ICoreWebView2WebMessageReceivedEventArgs* args);
  void attach_frame_messages();
  // The top document has ended: a new one committed, or its renderer or engine went away.
  void end_top_document();
  void join_browser_process(const BrowserProcessOptions& options);
  void take_steps(const std::vector<HiddenPageStep>& steps);
  bool send_devtools_call(const DevToolsCall& call, OrderedDevToolsCalls::Completed completed);
  // The profile's colour scheme and autofill, shared with every other window's web views.
  void join_profile();
  bool write_profile(const ProfileChange& change);

  // Engine failures (webview_recovery.cpp).
  void attach_failure_handlers();
  void note_committed_address();
  // Ends the full screen a page started, once the page is gone.
  void leave_page_fullscreen();
  std::string retry_address() const;
  void on_process_failed(int kind, int reason, std::optional<int> exit_code,
                         std::chrono::steady_clock::time_point reported);
  void browser_process_exited();
  void drop_dead_engine();
  void start_rebuild();
  void rebuild_failed(const std::string& why);
  void show_failure_page(EngineFailure failure, const std::string& detail);
  void show_failure_surface(EngineFailure failure, const std::string& detail, bool gave_up = true);
  void clear_failure_surface();

  WebviewHost& backend_;
  Win32Window* window_;
  WebviewRequests& requests_;
  const WindowDefinition definition_;
  std::string label_;
  std::string start_url_;
  std::vector<BridgeScript> scripts_;
  // Set while the runtime builds the web view for the first time.
  std::function<void(std::exception_ptr)> created_;
  // Whether the runtime builds an engine now (at creation or after the browser process exited),
  // and which build it is: completions of an older one are stale.
  bool building_ = false;
  unsigned build_ = 0;
  std::size_t scripts_pending_ = 0;
  HWND host_ = nullptr;
  ComPtr<wv2::ICoreWebView2Environment> environment_;
  ComPtr<wv2::ICoreWebView2Controller> controller_;
  ComPtr<wv2::ICoreWebView2> webview_;
  std::vector<HWND> drop_windows_;
  IDropTarget* drop_target_ = nullptr;
  std::unique_ptr<FrameMessages> frame_messages_;
  // Counted in the shared browser process once the environment exists.
  bool in_browser_process_ = false;
  // Bounds a page gave the web view; none while it fills its window.
  std::optional<PhysicalRect> bounds_;
  bool auto_resize_ = false;
  // Set by commands, and applied again to an engine built after a failure.
  std::optional<double> zoom_;
  std::optional<std::optional<Color>> background_;
  // Failed controller creations tried again in this build (retry_controller_creation).
  int controller_retries_ = 0;
  // What the profile took when this engine joined it.
  ProfileValues profile_values_;
  // Key events of editing commands, each sent once the runtime completed the one before.
  OrderedDevToolsCalls devtools_calls_{
      [this](const DevToolsCall& call, OrderedDevToolsCalls::Completed completed) {
        return send_devtools_call(call, std::move(completed));
      }};
  // Whether the window is in full screen because the page asked for it.
  bool page_fullscreen_ = false;
  PhysicalSize last_client_;
  // Whether the page shows, and when it is suspended (backgroundThrottling).
  HiddenPagePolicy hidden_page_;
  // Page requests waiting for the shell's reply, and those kept because none will come.
  HeldRequests held_requests_;
  // The runtime raises the requests of every frame and worker (filters with source kinds).
  bool sees_every_request_ = false;
  // Scripts for the top document, held while a navigation is under way; the runtime reports the
  // end of every navigation.
  DocumentScripts page_scripts_;
  bool sees_navigation_ends_ = false;
  // Engine failures: the policy, the address to come back to, and the state of a rebuild after
  // the browser process exited.
  EngineRecovery recovery_;
  UnresponsiveEpisodes unresponsive_;
  std::string committed_url_;
  bool dead_ = false;              // no engine behind the window
  bool browser_released_ = false;  // the dead engine's group let go of the profile folder
  bool rebuild_wanted_ = false;
  bool showing_own_page_ = false;  // the failure page is on its way
  HWND message_control_ = nullptr;
  HWND retry_button_ = nullptr;
  // Cleared when this object goes; work posted from other threads checks it first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessary::host::win32
