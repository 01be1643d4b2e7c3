/*
 * Runs the shell on a task queue in place of a desktop's event loop and keeps lists of the windows
 * and web views it made. The queue, the exit status and the recorded scripts are guarded by `mu_`;
 * the window and web view lists have no lock and belong to the thread that runs the loop. Those
 * lists hold raw pointers: callers own the objects, whose destructors take them out again through
 * forget(), so the backend must outlive them. Most simulate calls find a window by label and act
 * on it as a user or the system would.
 */
#include "host/headless/headless_backend.hpp"

#include <algorithm>
#include <stdexcept>

namespace tessary::host {

PlatformForms windows_forms() {
  return PlatformForms{"windows", "http://shell.localhost", "https://shell.localhost", "\\", ";",
                       true};
}

PlatformForms linux_forms() {
  return PlatformForms{"linux", "shell://localhost", "shell://localhost", "/", ":", false};
}

// The work area is 40 pixels shorter than the screen, so maximized and fullscreen windows get
// different bounds.
Monitor HeadlessOptions::default_monitor() {
  Monitor m;
  m.name = "Headless-1";
  m.size = {1920, 1080};
  m.position = {0, 0};
  m.work_area_position = {0, 0};
  m.work_area_size = {1920, 1040};
  m.scale_factor = 1.0;
  return m;
}

// The theme is read from `options_` because the parameter has been moved from by then; this relies
// on `options_` being declared before `system_theme_`.
HeadlessBackend::HeadlessBackend(HeadlessOptions options)
    : options_(std::move(options)), system_theme_(options_.system_theme) {
  // Other methods call front() on this list unchecked, so it must not be empty;
  // simulate_monitors() keeps the same rule.
  if (options_.monitors.empty()) options_.monitors.push_back(HeadlessOptions::default_monitor());
}

HeadlessBackend::~HeadlessBackend() = default;

int HeadlessBackend::run(std::function<void()> ready) {
  // Runs before the lock is taken, so it may post tasks or call exit(); the first wait sees either
  // at once.
  ready();
  std::unique_lock lock(mu_);
  while (true) {
    wake_.wait(lock, [this] { return exit_status_.has_value() || !tasks_.empty(); });
    // The status is looked at before the queue, so tasks still waiting when exit() takes effect
    // are not run by this loop.
    if (exit_status_) return *exit_status_;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    // The task runs unlocked because it may call post() or exit(), which take the same
    // non-recursive mutex.
    lock.unlock();
    task();
    lock.lock();
  }
}

void HeadlessBackend::post(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void HeadlessBackend::exit(int status) {
  {
    std::lock_guard lock(mu_);
    // The first status wins: exit(3) followed by exit(0) ends the loop with 3.
    if (!exit_status_) exit_status_ = status;
  }
  wake_.notify_all();
}

std::optional<int> HeadlessBackend::exit_status() const {
  std::lock_guard lock(mu_);
  return exit_status_;
}

// Takes no notice of an exit status, unlike run(). Tasks posted by a running task are run and
// counted too: one task that posts one more gives 2, and a task that always posts itself again
// would never let this return.
std::size_t HeadlessBackend::run_pending() {
  std::size_t ran = 0;
  while (true) {
    std::function<void()> task;
    {
      std::lock_guard lock(mu_);
      if (tasks_.empty()) return ran;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++ran;
  }
}

std::optional<Monitor> HeadlessBackend::primary_monitor() const {
  return options_.monitors.front();
}

std::unique_ptr<NativeWindow> HeadlessBackend::create_window(const WindowDefinition& definition,
                                                             WindowObserver& observer) {
  // A window with a position opens on the monitor that holds that point.
  const Monitor* monitor = &options_.monitors.front();
  if (definition.x && definition.y) {
    for (const Monitor& m : options_.monitors) {
      // The definition's place is in logical pixels, so each monitor is tried at its own scale: x
      // = 1000 becomes 1500 on a monitor at 1.5. Right and bottom edges are exclusive, the first
      // match wins, and a point on no monitor leaves the primary one chosen.
      const double x = *definition.x * m.scale_factor, y = *definition.y * m.scale_factor;
      if (x >= m.position.x && y >= m.position.y && x < m.position.x + double(m.size.width) &&
          y < m.position.y + double(m.size.height)) {
        monitor = &m;
        break;
      }
    }
  }
  auto window = std::make_unique<HeadlessWindow>(*this, definition, observer, *monitor);
  windows_.push_back(window.get());
  ++windows_created_;
  // The window's constructor sets its focus flag without a report; the window that had focus until
  // now loses it here, and its observer does hear of it.
  if (window->state_.focused) focus_moved_to(window.get());
  return window;
}

std::unique_ptr<NativeWebview> HeadlessBackend::create_webview(NativeWindow& window,
                                                               const WebviewSpec& spec,
                                                               WebviewRequests& requests) {
  (void)window;
  return make_webview(spec, requests);
}

std::unique_ptr<HeadlessWebview> HeadlessBackend::make_webview(const WebviewSpec& spec,
                                                               WebviewRequests& requests) {
  if (!options_.webviews) {
    throw std::runtime_error(
        "no web view platform in this build (headless backend; build with GTK and WebKitGTK to "
        "open a window)");
  }
  {
    std::lock_guard lock(mu_);
    scripts_[spec.label].clear();
  }
  auto view = std::make_unique<HeadlessWebview>(*this, spec, requests);
  webviews_.push_back(view.get());
  return view;
}

void HeadlessBackend::create_webview_later(NativeWindow& window, const WebviewSpec& spec,
                                           WebviewRequests& requests, WebviewCreated done) {
  if (!options_.hold_webview_creation) {
    return Backend::create_webview_later(window, spec, requests, std::move(done));
  }
  // The spec is copied but the requests object is kept by address, so it must live until the
  // creation is finished.
  held_creations_.push_back({spec, &requests, std::move(done)});
}

void HeadlessBackend::finish_webview_creation(std::size_t index, std::exception_ptr error) {
  // Finished entries stay in the list, so an index keeps its meaning; at() throws for one that was
  // never asked for.
  HeldCreation& held = held_creations_.at(index);
  if (!held.done) throw std::logic_error("headless web view creation finished twice");
  WebviewCreated done = std::move(held.done);
  // A moved-from std::function is in an unspecified state, so the mark for "finished" has to be
  // set explicitly.
  held.done = nullptr;
  if (error) return done(nullptr, error);
  // The window may be gone by now; a web view is made without it.
  done(make_webview(held.spec, *held.requests), nullptr);
}

void HeadlessBackend::simulate_monitors(std::vector<Monitor> monitors) {
  if (monitors.empty()) throw std::invalid_argument("a desktop has at least one monitor");
  options_.monitors = std::move(monitors);
}

std::vector<std::string> HeadlessBackend::window_labels() const {
  std::vector<std::string> labels;
  for (const HeadlessWindow* w : windows_) {
    if (!w->destroyed()) labels.push_back(w->label());
  }
  return labels;
}

// A destroyed window stays in the list until its owner deletes it, so it can share its label with
// a newer one and must be passed over.
HeadlessWindow* HeadlessBackend::find_window(std::string_view label) const {
  for (HeadlessWindow* w : windows_) {
    if (w->label() == label && !w->destroyed()) return w;
  }
  return nullptr;
}

HeadlessWindow* HeadlessBackend::window(std::string_view label) const {
  return find_window(label);
}

HeadlessWebview* HeadlessBackend::webview(std::string_view label) const {
  for (HeadlessWebview* v : webviews_) {
    if (v->label() == label) return v;
  }
  return nullptr;
}

// Hands out a copy made under the lock, so the caller can read it while the loop records more.
std::vector<std::string> HeadlessBackend::scripts(std::string_view webview_label) const {
  std::lock_guard lock(mu_);
  const auto it = scripts_.find(webview_label);
  return it == scripts_.end() ? std::vector<std::string>{} : it->second;
}

void HeadlessBackend::clear_scripts(std::string_view webview_label) {
  std::lock_guard lock(mu_);
  const auto it = scripts_.find(webview_label);
  if (it != scripts_.end()) it->second.clear();
}

void HeadlessBackend::record_script(const std::string& label, std::string script) {
  std::lock_guard lock(mu_);
  scripts_[label].push_back(std::move(script));
}

void HeadlessBackend::forget(HeadlessWindow* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

void HeadlessBackend::forget(HeadlessWebview* webview) {
  webviews_.erase(std::remove(webviews_.begin(), webviews_.end(), webview), webviews_.end());
}

void HeadlessBackend::focus_moved_to(HeadlessWindow* window) {
  for (HeadlessWindow* other : windows_) {
    if (other != window && other->state_.focused && !other->destroyed()) {
      // The flag falls before the report, so an observer that asks for the state finds the window
      // already without focus.
      other->state_.focused = false;
      other->observer_.focus_changed(false);
    }
  }
}

namespace {
// Turns a wrong or outdated label into an exception, so a simulated action cannot silently do
// nothing for want of a window.
HeadlessWindow& need(HeadlessWindow* window, std::string_view label) {
  if (window == nullptr) throw std::out_of_range("no headless window " + std::string(label));
  return *window;
}
}  // namespace

void HeadlessBackend::simulate_resize(std::string_view label, PhysicalSize inner) {
  need(find_window(label), label).user_resize(inner);
}
void HeadlessBackend::simulate_move(std::string_view label, PhysicalPosition outer) {
  need(find_window(label), label).user_move(outer);
}
void HeadlessBackend::simulate_focus(std::string_view label, bool focused) {
  need(find_window(label), label).set_focused(focused);
}
void HeadlessBackend::simulate_scale(std::string_view label, double scale_factor) {
  need(find_window(label), label).set_scale(scale_factor);
}
void HeadlessBackend::simulate_system_theme(Theme theme) {
  // Must be stored before the windows are told, because each works out its theme from
  // system_theme() and not from the argument.
  system_theme_ = theme;
  // Copy: an observer may close windows while it hears about the change.
  const std::vector<HeadlessWindow*> windows = windows_;
  for (HeadlessWindow* w : windows) {
    if (!w->destroyed()) w->system_theme_changed(theme);
  }
}
void HeadlessBackend::simulate_drag(std::string_view label, const DragEvent& event) {
  need(find_window(label), label).observer().drag(event);
}
bool HeadlessBackend::simulate_close(std::string_view label) {
  return need(find_window(label), label).user_close();
}
bool HeadlessBackend::simulate_menu_choice(std::string_view label, std::uint32_t rid) {
  return need(find_window(label), label).user_choose_menu_entry(rid);
}

std::unique_ptr<Backend> make_headless_backend(HeadlessOptions options) {
  return std::make_unique<HeadlessBackend>(std::move(options));
}

}  // namespace tessary::host
