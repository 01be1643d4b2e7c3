// A backend without a screen: windows are plain state that changes the way a desktop would
// change it, and web views record what the shell asks of them. It stands in for a platform
// in tests, and is what the program runs on when it is built without one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "shell/backend.hpp"

namespace tessary::host {

class HeadlessBackend;

// The URL forms of each platform (see the README's table of platform forms).
PlatformForms windows_forms();
PlatformForms linux_forms();

struct HeadlessOptions {
  // False for the plain program: creating a web view then fails, because without a platform
  // nothing can show a page. Tests leave it on.
  bool webviews = true;
  PlatformForms forms = windows_forms();
  // The first monitor is the primary one.
  std::vector<Monitor> monitors = {default_monitor()};
  Theme system_theme = Theme::Light;
  // Tests that look at a window while its web view is still being made: creations wait until
  // the test finishes them (HeadlessBackend::finish_webview_creation).
  bool hold_webview_creation = false;

  static Monitor default_monitor();
};

// Frame around the client area of a decorated window at scale 1: 8-pixel borders and a
// 31-pixel caption, the sizes of a standard resizable window on Windows.
struct FrameInsets {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
FrameInsets frame_insets(bool decorated, double scale_factor);

class HeadlessWindow final : public NativeWindow {
 public:
  HeadlessWindow(HeadlessBackend& backend, const WindowDefinition& definition,
                 WindowObserver& observer, const Monitor& monitor);
  ~HeadlessWindow() override;

  WindowState state() const override { return state_; }
  void apply(std::string_view command, const Json& value) override;
  void destroy() override;

  const std::string& label() const { return label_; }
  bool destroyed() const { return destroyed_; }
  WindowObserver& observer() { return observer_; }
  // Every command applied so far, in order, with its value.
  const std::vector<std::pair<std::string, Json>>& applied() const { return applied_; }
  std::optional<PhysicalSize> min_size() const;
  std::optional<PhysicalSize> max_size() const;

  // What the user or the system does to the window; each reports to the observer.
  void user_resize(PhysicalSize inner);
  void user_move(PhysicalPosition outer);
  void set_focused(bool focused);
  void system_theme_changed(Theme theme);
  void set_scale(double scale_factor);
  // The close button: returns true when the window was destroyed.
  bool user_close();
  // The menu bar (the last "set_menu" snapshot; null for none) and the popup menu that is open
  // (null when none is).
  const Json& menu_bar() const { return menu_bar_; }
  const Json& open_popup() const { return popup_; }
  // The user chooses the entry `rid` in the open popup, else in the menu bar. False when neither
  // shows it as an enabled line. Choosing closes the popup.
  bool user_choose_menu_entry(std::uint32_t rid);

  // Test hooks: the state the window reports, set directly (no observer hears of it), and the
  // record of applied commands emptied.
  WindowState& test_state() { return state_; }
  void clear_applied() { applied_.clear(); }
  // A desktop that does not tell the window where it is (Wayland): the position queries fail
  // with `reason` (none: known again).
  void test_position_unknown(std::optional<std::string> reason) {
    position_unknown_ = std::move(reason);
  }
  void check_known(std::string_view query) const override;

 private:
  friend class HeadlessBackend;
  PhysicalSize clamp(PhysicalSize inner) const;
  // Moves and resizes, then reports what changed (move first, as a desktop does).
  void set_bounds(PhysicalPosition outer, PhysicalSize inner, bool framed = true);
  void center_on_work_area();
  void focus_here();
  Theme effective_theme() const;

  HeadlessBackend& backend_;
  WindowObserver& observer_;
  std::string label_;
  WindowState state_;
  std::optional<std::string> position_unknown_;
  Monitor monitor_;
  // Size limits in logical pixels, so they follow scale changes.
  std::optional<double> min_width_, min_height_, max_width_, max_height_;
  std::optional<std::pair<PhysicalPosition, PhysicalSize>> restore_;
  std::optional<Theme> forced_theme_;
  bool focusable_ = true;
  bool destroyed_ = false;
  std::vector<std::pair<std::string, Json>> applied_;
  Json menu_bar_;
  Json popup_;
};

class HeadlessWebview final : public NativeWebview {
 public:
  HeadlessWebview(HeadlessBackend& backend, const WebviewSetup& setup, WebviewRequests& requests);
  ~HeadlessWebview() override;

  void eval(std::string script) override;
  void apply(std::string_view command, const Json& value) override;
  PhysicalPosition position() const override;
  PhysicalSize size() const override;
  std::string url() const override { return url_; }

  const std::string& label() const { return label_; }
  const std::string& window_label() const { return window_label_; }
  // The scripts registered to run at document creation, in order.
  const std::vector<BridgeScript>& document_scripts() const { return document_scripts_; }
  // The page side: what a page in this web view sends to the shell.
  WebviewRequests& requests() { return requests_; }
  // A top-level navigation, by the page or the shell: the shell's navigation hook may refuse
  // it. Returns whether the web view now shows `url`.
  bool navigate(const std::string& url);
  // The page is loaded again (a reload, or a recovery after its renderer died): a new document
  // at the same address.
  void reload();
  const std::vector<std::pair<std::string, Json>>& applied() const { return applied_; }
  // Clearing browsing data finishes later on the loop, as a platform's does; after this call it
  // fails with `error` (a test hook).
  void clear_browsing_data(std::function<void(std::optional<std::string>)> done) override;
  void fail_clearing(std::string error) { clearing_error_ = std::move(error); }

 private:
  HeadlessBackend& backend_;
  WebviewRequests& requests_;
  std::string label_;
  std::string window_label_;
  std::string url_;
  std::vector<BridgeScript> document_scripts_;
  std::optional<PhysicalPosition> position_;
  std::optional<PhysicalSize> size_;
  std::vector<std::pair<std::string, Json>> applied_;
  std::optional<std::string> clearing_error_;
};

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(HeadlessOptions options = {});
  ~HeadlessBackend() override;

  PlatformForms forms() const override { return options_.forms; }
  int run(std::function<void()> ready) override;
  void post(std::function<void()> task) override;
  void exit(int status) override;
  std::unique_ptr<NativeWindow> create_window(const WindowDefinition& definition,
                                              WindowObserver& observer) override;
  std::unique_ptr<NativeWebview> create_webview(NativeWindow& window, const WebviewSetup& setup,
                                                WebviewRequests& requests) override;
  void create_webview_later(NativeWindow& window, const WebviewSetup& setup,
                            WebviewRequests& requests, WebviewCreated done) override;
  std::vector<Monitor> monitors() const override { return options_.monitors; }
  std::optional<Monitor> primary_monitor() const override;
  PhysicalPosition cursor_position() const override { return cursor_; }

  // Test API. Call on the thread that runs the loop (or the test's thread when nothing runs it).
  // Windows that exist and are not destroyed, in creation order.
  std::vector<std::string> window_labels() const;
  // How many windows were ever created.
  std::size_t windows_created() const { return windows_created_; }
  // Labels of the windows destroyed so far, in order.
  const std::vector<std::string>& destroyed_windows() const { return destroyed_windows_; }
  HeadlessWindow* window(std::string_view label) const;
  HeadlessWebview* webview(std::string_view label) const;
  // Scripts evaluated in the web view with this label, in order (kept after the web view is
  // gone; cleared when a new web view takes the label).
  std::vector<std::string> scripts(std::string_view webview_label) const;
  void clear_scripts(std::string_view webview_label);

  void simulate_resize(std::string_view label, PhysicalSize inner);
  void simulate_move(std::string_view label, PhysicalPosition outer);
  void simulate_focus(std::string_view label, bool focused);
  void simulate_scale(std::string_view label, double scale_factor);
  void simulate_system_theme(Theme theme);
  void simulate_drag(std::string_view label, const DragEvent& event);
  bool simulate_close(std::string_view label);
  bool simulate_menu_choice(std::string_view label, std::uint32_t rid);
  // A quit message on the main thread's queue: the loop ends with status 0.
  void simulate_quit() { exit(0); }
  void set_cursor_position(PhysicalPosition position) { cursor_ = position; }
  // The displays change (not empty; the first is the primary one). Windows keep the monitor they
  // opened on.
  void simulate_monitors(std::vector<Monitor> monitors);
  // With HeadlessOptions::hold_webview_creation: finishes the `index`th creation asked for (in
  // the order asked), with a web view, or with `error`.
  void finish_webview_creation(std::size_t index, std::exception_ptr error = nullptr);

  // Runs the queued tasks on the calling thread until none is left; returns how many ran.
  // For tests that drive the shell without entering run().
  std::size_t run_pending();
  // The status given to exit(), once it was called.
  std::optional<int> exit_status() const;
  Theme system_theme() const { return system_theme_; }

 private:
  friend class HeadlessWindow;
  friend class HeadlessWebview;
  HeadlessWindow* find_window(std::string_view label) const;
  void forget(HeadlessWindow* window);
  void forget(HeadlessWebview* webview);
  void record_script(const std::string& label, std::string script);
  std::unique_ptr<HeadlessWebview> make_webview(const WebviewSetup& setup,
                                                WebviewRequests& requests);
  // The only window with focus: focusing one takes it from the others.
  void focus_moved_to(HeadlessWindow* window);

  HeadlessOptions options_;
  Theme system_theme_;
  PhysicalPosition cursor_;
  std::vector<HeadlessWindow*> windows_;
  std::vector<HeadlessWebview*> webviews_;
  std::size_t windows_created_ = 0;
  std::vector<std::string> destroyed_windows_;
  struct HeldCreation {
    WebviewSetup setup;
    WebviewRequests* requests;
    WebviewCreated done;
  };
  std::vector<HeldCreation> held_creations_;

  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::optional<int> exit_status_;
  std::map<std::string, std::vector<std::string>, std::less<>> scripts_;
};

std::unique_ptr<Backend> make_headless_backend(HeadlessOptions options = {});

}  // namespace tessary::host
