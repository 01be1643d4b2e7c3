/*
 * Drives the shell from JSON lines instead of a real desktop. A reader thread turns driver lines
 * into tasks on a bounded queue, and the loop in run() executes them one at a time, in arrival
 * order, on the thread that called it. handle_line parses a line, handle_message picks the action
 * by its type, and the outcome goes to an observer, a web view's request handler or back to the
 * driver. Shell commands travel the other way: they change simulated state under a lock or write a
 * driver message, and the window changes they cause are reported later through the same queue.
 */
#include "host/pipe/pipe_backend.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>

#include "bridge/request_body.hpp"
#include "bridge/scripts.hpp"
#include "host/menu_description.hpp"
#include "host/pipe/line_channel.hpp"
#include "host/pipe/simulated_window.hpp"
#include "host/shell_address.hpp"

namespace tessary::host {
namespace {

// The longest line the driver may send: a request whose body is just over the largest body the
// shell reads, in base64, with room for its other members. A page decides the size of what the
// driver relays, so nothing longer is held.
constexpr std::size_t kMaxDriverLine = (bridge::kMaxRawBody / 3 + 2) * 4 + 64 * 1024;

const char* theme_text(Theme theme) {
  return theme == Theme::Dark ? "dark" : "light";
}

// Braces around name and value pairs build a JSON object here, not a list.
Json size_json(PhysicalSize s) {
  return {{"width", s.width}, {"height", s.height}};
}
Json position_json(PhysicalPosition p) {
  return {{"x", p.x}, {"y", p.y}};
}

// This is one window's entry in the answer to a "windows" message; the handler adds the menus
// afterwards, because they are kept outside WindowState.
Json state_json(const WindowState& s) {
  return {{"title", s.title},
          {"innerPosition", position_json(s.inner_position)},
          {"outerPosition", position_json(s.outer_position)},
          {"innerSize", size_json(s.inner_size)},
          {"outerSize", size_json(s.outer_size)},
          {"scaleFactor", s.scale_factor},
          {"theme", theme_text(s.theme)},
          {"fullscreen", s.fullscreen},
          {"minimized", s.minimized},
          {"maximized", s.maximized},
          {"focused", s.focused},
          {"decorated", s.decorated},
          {"resizable", s.resizable},
          {"visible", s.visible},
          {"alwaysOnTop", s.always_on_top}};
}

// How many bytes of driver lines may wait for the main loop. Past it the reader stops reading
// until the loop has caught up, so a page that makes the driver relay texts faster than the shell
// handles them slows the driver down instead of growing the queue.
constexpr std::size_t kMaxQueuedLineBytes = 64u * 1024 * 1024;

// The main loop's queue; shared with the reader thread, which may outlive the backend.
struct TaskQueue {
  // Guards the members below and also the backend's exit flag, so that one wait can watch both the
  // tasks and the exit.
  std::mutex mu;
  std::condition_variable cv;
  std::condition_variable room;  // for the reader, when queued lines go below the bound
  std::deque<std::function<void()>> tasks;
  // Total size of the driver lines still in tasks. Tasks added through push() are not counted.
  std::size_t line_bytes = 0;
  bool closed = false;

  // Adds a task without any bound and without waiting. The main loop posts to its own queue, so a
  // wait here could block the one thread that empties it. After close() the task is dropped
  // silently.
  void push(std::function<void()> task) {
    {
      std::lock_guard lock(mu);
      if (closed) return;
      tasks.push_back(std::move(task));
    }
    cv.notify_one();
  }
  // A driver line's task; waits while the lines already queued fill the bound (one line always
  // fits, however long).
  void push_line(std::size_t bytes, std::function<void()> task) {
    {
      std::unique_lock lock(mu);
      room.wait(lock, [&] {
        // With 40 MiB queued, a 30 MiB line waits, since 70 is over the bound of 64. The test for
        // zero admits a line longer than the whole bound once the queue holds no other line;
        // without it the reader would wait forever.
        return closed || line_bytes == 0 || line_bytes + bytes <= kMaxQueuedLineBytes;
      });
      if (closed) return;
      line_bytes += bytes;
      tasks.push_back(std::move(task));
    }
    cv.notify_one();
  }
  // Gives back the room of a line that has left the queue. The subtraction is capped at the
  // current total, so the unsigned counter cannot wrap round to a huge value that would block the
  // reader.
  void line_taken(std::size_t bytes) {
    {
      std::lock_guard lock(mu);
      line_bytes -= std::min(line_bytes, bytes);
    }
    // One waiter is enough to wake, because the single reader thread is the one caller of
    // push_line.
    room.notify_one();
  }
  // The caller must already hold mu, as run() does; locking here would deadlock. Setting closed
  // before waking the reader lets a push_line that is waiting for room return and drop its line.
  // Nothing reopens the queue.
  void close() {
    closed = true;
    tasks.clear();
    room.notify_all();
  }
};

class PipeBackend;

// A window whose geometry and flags live in a SimulatedWindow. mu_ covers the state that commands
// and queries share. Observer calls are made after it is released, because an observer may call
// back into state() or apply(), which lock the same non-recursive mutex.
class PipeWindow final : public NativeWindow {
 public:
  PipeWindow(PipeBackend& backend, const WindowDefinition& definition, WindowObserver& observer,
             std::vector<Monitor> monitors)
      : backend_(backend),
        label_(definition.label),
        observer_(observer),
        sim_(definition, std::move(monitors)) {}
  ~PipeWindow() override;

  const std::string& label() const { return label_; }
  WindowState state() const override {
    std::lock_guard lock(mu_);
    return sim_.state();
  }
  void apply(std::string_view command, const Json& value) override;
  void destroy() override;

  // Simulated user and system events, on the main thread.
  void simulate(const std::function<WindowChanges(SimulatedWindow&)>& change);
  void close_request();
  void drag(const DragEvent& event) { observer_.drag(event); }
  // A destroyed window stays in the backend's map until its object is deleted, so code that walks
  // the map has to ask this first.
  bool destroyed() const { return destroyed_; }
  // The menu bar and the open popup, as the shell last sent them (null for none).
  Json menus() const {
    std::lock_guard lock(mu_);
    return {{"bar", menu_bar_}, {"popup", popup_}};
  }
  // The user chooses the entry `rid` in the open popup, else in the menu bar.
  void choose_menu_entry(std::uint32_t rid);

 private:
  void report(const WindowChanges& changes);

  PipeBackend& backend_;
  std::string label_;
  WindowObserver& observer_;
  // Mutable so that the const queries can lock it.
  mutable std::mutex mu_;
  SimulatedWindow sim_;
  Json menu_bar_;
  Json popup_;
  bool destroyed_ = false;
  // Expires with this object, so reports posted to the loop never reach a dead window.
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

// A web view that exists as a page at the driver. Scripts and settings are written out as messages
// with no wait for an answer; the address and settings kept here are this side's own record. It
// refers to its window, which must outlive it.
class PipeWebview final : public NativeWebview {
 public:
  PipeWebview(PipeBackend& backend, PipeWindow& window, std::string label,
              WebviewRequests& requests, std::string url)
      : backend_(backend),
        window_(window),
        label_(std::move(label)),
        requests_(requests),
        url_(std::move(url)) {}
  ~PipeWebview() override;

  const std::string& label() const { return label_; }
  WebviewRequests& requests() { return requests_; }
  PipeWindow& window() { return window_; }

  void eval(std::string script) override;
  void apply(std::string_view command, const Json& value) override;
  PhysicalPosition position() const override { return {0, 0}; }
  // The view fills the client area of its window, so its size is read from there and never stored.
  PhysicalSize size() const override { return window_.state().inner_size; }
  std::string url() const override {
    std::lock_guard lock(mu_);
    return url_;
  }
  // Records the address the driver reports after a navigation. Until the first report, url() gives
  // the start address from the setup.
  void navigated(std::string url) {
    std::lock_guard lock(mu_);
    url_ = std::move(url);
  }
  Json settings() const {
    std::lock_guard lock(mu_);
    return settings_;
  }

 private:
  PipeBackend& backend_;
  PipeWindow& window_;
  std::string label_;
  WebviewRequests& requests_;
  mutable std::mutex mu_;
  std::string url_;
  Json settings_ = Json::object();  // last value of each web view command applied
};

// Owns the queue and the writer, and keeps plain pointers to the windows and web views it has
// created. Those belong to the caller and remove themselves from the maps in their destructors, so
// the backend must outlive them.
class PipeBackend final : public Backend {
 public:
  PipeBackend(std::FILE* in, std::FILE* out)
      : in_(in),
        writer_(std::make_shared<LineWriter>(out)),
        queue_(std::make_shared<TaskQueue>()),
        monitors_(simulated_monitors()) {}

  PlatformForms forms() const override {
    // The Windows forms: pages see exactly what they would see in the product.
    PlatformForms f;
    f.os_name = "windows";
    f.local_origin = "http://shell.localhost";
    f.local_origin_https = "https://shell.localhost";
    f.path_separator = "\\";
    f.path_delimiter = ";";
    f.windows_paths = true;
    return f;
  }

  // Starts the reader, calls ready, then executes tasks until exit() is called, and returns the
  // status given there.
  int run(std::function<void()> ready) override {
    // The reader thread is detached and may still be running when the backend is gone, so it holds
    // its own share of the queue. The backend pointer it carries is used just inside tasks, and a
    // closed queue accepts none.
    auto queue = queue_;
    start_line_reader(
        in_, kMaxDriverLine,
        [queue, this](std::string line) {
          // The size has to be read before the line is moved into the task.
          const std::size_t bytes = line.size();
          queue->push_line(bytes, [this, queue, bytes, line = std::move(line)] {
            // Room is released before the line is handled, so the reader can go on queueing while
            // a slow message is being worked on, and a throwing handler cannot leave the bytes
            // counted.
            queue->line_taken(bytes);
            handle_line(line);
          });
        },
        // The driver went away: nobody is left to show the windows to.
        [queue, this] { queue->push([this] { exit(0); }); });
    // Lines that arrive while this runs wait in the queue, so none is handled before the shell is
    // ready.
    ready();
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(queue_->mu);
        queue_->cv.wait(lock, [&] { return !queue_->tasks.empty() || exiting_; });
        // Exit goes ahead of waiting tasks: whatever is still queued is discarded by close().
        if (exiting_) {
          queue_->close();
          break;
        }
        task = std::move(queue_->tasks.front());
        queue_->tasks.pop_front();
      }
      // Runs without the lock, since a task may itself post another task or call exit(), and both
      // lock the queue.
      task();
    }
    writer_->send({{"type", "exit"}, {"status", status_}});
    return status_;
  }

  void post(std::function<void()> task) override { queue_->push(std::move(task)); }

  // The first call decides the status; later ones are ignored. The flag is set under the queue's
  // mutex, because otherwise the loop could test it, miss the change and then sleep through the
  // notification. A call from inside a task takes effect when that task returns.
  void exit(int status) override {
    {
      std::lock_guard lock(queue_->mu);
      if (exiting_) return;
      exiting_ = true;
      status_ = status;
    }
    queue_->cv.notify_one();
  }

  // The caller owns the window; the map entry is a plain pointer that lets driver messages find it
  // by label.
  std::unique_ptr<NativeWindow> create_window(const WindowDefinition& definition,
                                              WindowObserver& observer) override {
    auto window = std::make_unique<PipeWindow>(*this, definition, observer, monitors_);
    windows_[definition.label] = window.get();
    return window;
  }

  std::unique_ptr<NativeWebview> create_webview(NativeWindow& window, const WebviewSetup& setup,
                                                WebviewRequests& requests) override {
    // The cast to a reference throws std::bad_cast if the window came from another backend.
    auto& pipe_window = dynamic_cast<PipeWindow&>(window);
    // Tested before the view is constructed: throwing afterwards would run its destructor, which
    // would erase the existing view's map entry and tell the driver to close that label.
    if (webviews_.count(setup.label)) {
      throw std::runtime_error("a web view labelled " + setup.label + " already exists");
    }
    auto view =
        std::make_unique<PipeWebview>(*this, pipe_window, setup.label, requests, setup.start_url);
    // The host's web message script first, then the shell's list, as the product registers them.
    Json scripts = Json::array({bridge::web_message_script(forms())});
    for (const auto& script : setup.scripts) scripts.push_back(script.text);
    writer_->send({{"type", "create"},
                   {"webview", setup.label},
                   {"window", setup.window_label},
                   {"scripts", std::move(scripts)},
                   {"url", setup.start_url},
                   {"colorScheme", theme_text(pipe_window.state().theme)}});
    webviews_[setup.label] = view.get();
    return view;
  }

  std::vector<Monitor> monitors() const override { return monitors_; }
  // front() needs a non-empty list, which simulated_monitors() provides.
  std::optional<Monitor> primary_monitor() const override { return monitors_.front(); }
  PhysicalPosition cursor_position() const override { return {0, 0}; }

  LineWriter& writer() { return *writer_; }
  void forget_window(const std::string& label) { windows_.erase(label); }
  void forget_webview(const std::string& label) { webviews_.erase(label); }

 private:
  void handle_line(const std::string& line);
  Json handle_message(const Json& message);
  PipeWindow& window_of(const Json& message);
  PipeWebview& webview_of(const Json& message);
  void forward_request(PipeWebview& view, const Json& message);

  std::FILE* in_;
  // Shared with reply callbacks, which handlers may call from their own threads.
  std::shared_ptr<LineWriter> writer_;
  // Shared with the reader thread, which can outlive this object.
  std::shared_ptr<TaskQueue> queue_;
  std::vector<Monitor> monitors_;
  bool exiting_ = false;  // guarded by queue_->mu
  int status_ = 0;
  // Main-thread state: the live native objects by label.
  std::map<std::string, PipeWindow*> windows_;
  std::map<std::string, PipeWebview*> webviews_;
};

// --- PipeWindow

PipeWindow::~PipeWindow() {
  backend_.forget_window(label_);
}

// Passes one set of changes to the observer: position, then scale or size, then focus, then theme.
// A scale change carries the new size with it, so a size that changed along with the scale is not
// reported a second time through resized().
void PipeWindow::report(const WindowChanges& changes) {
  if (changes.moved) observer_.moved(*changes.moved);
  if (changes.scale) {
    observer_.scale_changed(*changes.scale, changes.resized.value_or(PhysicalSize{}));
  } else if (changes.resized) {
    observer_.resized(*changes.resized);
  }
  if (changes.focus) observer_.focus_changed(*changes.focus);
  if (changes.theme) {
    // The window's web views follow its theme in prefers-color-scheme.
    backend_.writer().send(
        {{"type", "color-scheme"}, {"window", label_}, {"scheme", theme_text(*changes.theme)}});
    observer_.theme_changed(*changes.theme);
  }
}

// Menu commands are stored and passed straight to the driver. Other commands go to the simulated
// window, and what they changed is reported from the main loop. Nothing happens once the window is
// destroyed.
void PipeWindow::apply(std::string_view command, const Json& value) {
  if (command == "set_menu" || command == "popup_menu") {
    const bool bar = command == "set_menu";
    {
      std::lock_guard lock(mu_);
      if (destroyed_) return;
      (bar ? menu_bar_ : popup_) = bar ? value : value.value("menu", Json());
    }
    // For set_menu the value is the menu itself; for popup_menu it is an object that holds the
    // menu under "menu" and its place under "at". A missing member is sent as null.
    Json message = {{"type", "menu"},
                    {"window", label_},
                    {"place", bar ? "bar" : "popup"},
                    {"menu", bar ? value : value.value("menu", Json())}};
    if (!bar) message["at"] = value.value("at", Json());
    backend_.writer().send(std::move(message));
    return;
  }
  WindowChanges changes;
  {
    std::lock_guard lock(mu_);
    if (destroyed_) return;
    changes = sim_.apply(command, value);
  }
  // A desktop reports the consequences from its message loop, after the call returned.
  backend_.post([this, changes, alive = std::weak_ptr<int>(token_)] {
    // The token must be tested first: when it has expired, reading destroyed_ would already touch
    // a deleted object.
    if (!alive.expired() && !destroyed_) report(changes);
  });
}

// Throws when neither the popup nor the bar offers the entry, which the driver receives as an
// error. Choosing from the bar closes an open popup too.
void PipeWindow::choose_menu_entry(std::uint32_t rid) {
  {
    std::lock_guard lock(mu_);
    if (destroyed_) throw std::runtime_error("the window is destroyed");
    if (!menu_offers(popup_, rid) && !menu_offers(menu_bar_, rid)) {
      throw std::runtime_error("the window shows no enabled menu entry " + std::to_string(rid));
    }
    popup_ = nullptr;  // choosing closes the popup
  }
  observer_.menu_activated(rid);
}

// Applies a user or system event and reports it at once, unlike apply(), which posts its report.
// The callback runs with mu_ held, so it should work on the SimulatedWindow it is given and not
// call back into this window.
void PipeWindow::simulate(const std::function<WindowChanges(SimulatedWindow&)>& change) {
  WindowChanges changes;
  {
    std::lock_guard lock(mu_);
    if (destroyed_) return;
    changes = change(sim_);
  }
  report(changes);
}

// The observer may refuse by returning false, and the window then stays.
void PipeWindow::close_request() {
  if (destroyed_) return;
  if (observer_.close_requested()) destroy();
}

// A second call does nothing, so the driver and the observer are told once. The flag is set before
// either hears of it, so a command issued from the observer is already ignored.
void PipeWindow::destroy() {
  {
    std::lock_guard lock(mu_);
    if (destroyed_) return;
    destroyed_ = true;
  }
  backend_.writer().send({{"type", "window-destroyed"}, {"window", label_}});
  // Must stay the last statement, as no member may be touched after it.
  observer_.destroyed();  // the shell may release this object from here on
}

// --- PipeWebview

PipeWebview::~PipeWebview() {
  // Forgetting the label first means that later driver messages for it end in "no such web view".
  backend_.forget_webview(label_);
  backend_.writer().send({{"type", "close"}, {"webview", label_}});
}

void PipeWebview::eval(std::string script) {
  backend_.writer().send({{"type", "eval"}, {"webview", label_}, {"script", std::move(script)}});
}

void PipeWebview::apply(std::string_view command, const Json& value) {
  {
    std::lock_guard lock(mu_);
    settings_[std::string(command)] = value;
  }
  backend_.writer().send(
      {{"type", "apply"}, {"webview", label_}, {"command", command}, {"value", value}});
}

// --- driver messages

struct ProtocolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Returns a reference into the message, so it is valid just as long as the message. A member that
// is present but null counts as found.
const Json& field(const Json& message, const char* name) {
  auto it = message.find(name);
  if (it == message.end()) throw ProtocolError(std::string("missing member ") + name);
  return *it;
}

std::string text_field(const Json& message, const char* name) {
  const Json& v = field(message, name);
  if (!v.is_string()) throw ProtocolError(std::string("member ") + name + " must be a text");
  return v.get<std::string>();
}

double number_field(const Json& message, const char* name) {
  const Json& v = field(message, name);
  if (!v.is_number()) throw ProtocolError(std::string("member ") + name + " must be a number");
  return v.get<double>();
}

// Treats a destroyed window whose object still exists like an unknown one.
PipeWindow& PipeBackend::window_of(const Json& message) {
  auto it = windows_.find(text_field(message, "window"));
  if (it == windows_.end() || it->second->destroyed()) throw ProtocolError("no such window");
  return *it->second;
}

PipeWebview& PipeBackend::webview_of(const Json& message) {
  auto it = webviews_.find(text_field(message, "webview"));
  if (it == webviews_.end()) throw ProtocolError("no such web view");
  return *it->second;
}

// Turns a driver request into an HttpRequest and sends it where its address belongs: to the IPC
// handler, to the shell's own pages, or to a 404 answer. Malformed members throw before any
// handler is called, and handle_line then answers in its place.
void PipeBackend::forward_request(PipeWebview& view, const Json& message) {
  const Json id = field(message, "id");
  // Captures the writer and a copy of the id, not the backend or the message, because a handler
  // may answer from another thread after this function has returned. Headers go out as a list of
  // pairs, which keeps their order and repeated names.
  auto respond = [writer = writer_, id](const HttpResponse& response) {
    Json headers = Json::array();
    for (const auto& [name, value] : response.headers) headers.push_back({name, value});
    writer->send({{"type", "response"},
                  {"id", id},
                  {"status", response.status},
                  {"headers", std::move(headers)},
                  {"body", base64_encode(response.body)}});
  };

  HttpRequest request;
  request.method = text_field(message, "method");
  request.url = text_field(message, "url");
  if (auto it = message.find("headers"); it != message.end()) {
    if (!it->is_array()) throw ProtocolError("headers must be a list of [name, value] pairs");
    for (const auto& pair : *it) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        throw ProtocolError("headers must be a list of [name, value] pairs");
      }
      request.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  if (auto it = message.find("body"); it != message.end() && !it->is_null()) {
    if (!it->is_string()) throw ProtocolError("body must be base64 text");
    // One byte above the largest body, so that a body over the limit is still over it after
    // decoding and can be refused for its size. An absent or null body leaves the request's body
    // empty.
    auto body = base64_decode(it->get<std::string>(), bridge::kMaxRawBody + 1);
    if (!body) throw ProtocolError("body must be base64 text");
    request.body = std::move(*body);
  }

  const std::string& url = request.url;
  const ShellAddress address = shell_address_of(url);
  if (address == ShellAddress::Ipc) {
    // The driver sends the body whole; the shell still reads it only as far as it wants.
    const bridge::BodyStream body = bridge::bytes_stream(std::move(request.body));
    // The request is moved here, so the address test and the taking of the body have to come
    // before it.
    view.requests().ipc_request(std::move(request), body, respond);
  } else if (address == ShellAddress::LocalOrigin) {
    respond(view.requests().local_request(url));
  } else {
    HttpResponse response;
    response.status = 404;
    response.headers = {{"Content-Type", "text/plain"}};
    const std::string text = "the shell serves no such address";
    response.body.assign(text.begin(), text.end());
    respond(response);
  }
}

// Carries out one driver message and returns its result, null for types that have nothing to tell.
// Bad input is reported by throwing; members are mostly checked before anything changes.
Json PipeBackend::handle_message(const Json& message) {
  if (!message.is_object()) throw ProtocolError("a message must be a JSON object");
  const std::string type = text_field(message, "type");

  if (type == "request") {
    forward_request(webview_of(message), message);
  } else if (type == "message") {
    webview_of(message).requests().web_message(text_field(message, "url"),
                                               text_field(message, "text"));
  } else if (type == "navigation-starting") {
    // Asked before the page's main frame leaves; the driver cancels when allow is false.
    const bool allow =
        webview_of(message).requests().navigation_starting(text_field(message, "url"));
    return {{"allow", allow}};
  } else if (type == "navigated") {
    webview_of(message).navigated(text_field(message, "url"));
  } else if (type == "document") {
    webview_of(message).requests().top_level_document_replaced();
  } else if (type == "page-close") {
    webview_of(message).requests().close_requested();
  } else if (type == "resize") {
    const auto w = number_field(message, "width");
    const auto h = number_field(message, "height");
    // Written as a negated condition so that a value that compares false with everything is
    // refused too. The bound keeps the casts below in range; they cut off fractions, so 800.9
    // becomes 800.
    if (!(w >= 0 && h >= 0 && w < 1e6 && h < 1e6)) throw ProtocolError("size out of range");
    window_of(message).simulate([&](SimulatedWindow& sim) {
      return sim.resize({static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)});
    });
  } else if (type == "move") {
    const auto x = number_field(message, "x");
    const auto y = number_field(message, "y");
    if (!(x > -1e6 && y > -1e6 && x < 1e6 && y < 1e6)) throw ProtocolError("position out of range");
    window_of(message).simulate([&](SimulatedWindow& sim) {
      return sim.move({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    });
  } else if (type == "focus") {
    const Json& focused = field(message, "focused");
    if (!focused.is_boolean()) throw ProtocolError("focused must be true or false");
    // One window has the focus at a time: the others lose it first.
    if (focused.get<bool>()) {
      // Looked up before the loop, so a message that names an unknown window fails without taking
      // the focus from another.
      PipeWindow& target = window_of(message);
      for (auto& [label, window] : windows_) {
        if (window != &target && !window->destroyed()) {
          window->simulate([](SimulatedWindow& sim) { return sim.set_focused(false); });
        }
      }
    }
    // The window is looked up again because the loop has run observers; if one of them destroyed
    // it, this throws instead of focusing it.
    window_of(message).simulate(
        [&](SimulatedWindow& sim) { return sim.set_focused(focused.get<bool>()); });
  } else if (type == "theme") {
    const std::string theme = text_field(message, "theme");
    if (theme != "light" && theme != "dark") throw ProtocolError("theme must be light or dark");
    // A system setting change: every window re-decides its theme.
    for (auto& [label, window] : windows_) {
      if (window->destroyed()) continue;
      window->simulate([&](SimulatedWindow& sim) {
        return sim.set_theme(theme == "dark" ? Theme::Dark : Theme::Light);
      });
    }
  } else if (type == "scale") {
    const double scale = number_field(message, "scaleFactor");
    if (!(scale > 0 && scale <= 16)) throw ProtocolError("scaleFactor out of range");
    window_of(message).simulate([&](SimulatedWindow& sim) { return sim.set_scale(scale); });
  } else if (type == "drag") {
    DragEvent event;
    const std::string kind = text_field(message, "kind");
    if (kind == "enter") {
      event.kind = DragKind::Enter;
    } else if (kind == "over") {
      event.kind = DragKind::Over;
    } else if (kind == "drop") {
      event.kind = DragKind::Drop;
    } else if (kind == "leave") {
      event.kind = DragKind::Leave;
    } else {
      throw ProtocolError("kind must be enter, over, drop or leave");
    }
    // Paths are required for enter and drop and ignored for the other two kinds; the position is
    // required for all but leave.
    if (event.kind == DragKind::Enter || event.kind == DragKind::Drop) {
      const Json& paths = field(message, "paths");
      if (!paths.is_array()) throw ProtocolError("paths must be a list of texts");
      for (const auto& p : paths) {
        if (!p.is_string()) throw ProtocolError("paths must be a list of texts");
        event.paths.push_back(p.get<std::string>());
      }
    }
    if (event.kind != DragKind::Leave) {
      event.x = number_field(message, "x");
      event.y = number_field(message, "y");
    }
    window_of(message).drag(event);
  } else if (type == "close-request") {
    window_of(message).close_request();
  } else if (type == "menu-choose") {
    const double rid = number_field(message, "rid");
    // The range is tested first, since casting a double outside it to uint32 is undefined. The
    // round trip then refuses fractions: 3.5 casts to 3, which is not equal to 3.5.
    if (!(rid >= 1 && rid <= 4294967295.0) ||
        rid != static_cast<double>(static_cast<std::uint32_t>(rid)))
      throw ProtocolError("rid must be a resource id");
    window_of(message).choose_menu_entry(static_cast<std::uint32_t>(rid));
  } else if (type == "windows") {
    Json windows = Json::object();
    for (const auto& [label, window] : windows_) {
      if (window->destroyed()) continue;
      // Assigns the whole entry, so the menus must be added after it or they would be overwritten.
      windows[label] = state_json(window->state());
      windows[label]["menus"] = window->menus();
    }
    Json webviews = Json::object();
    for (const auto& [label, view] : webviews_) {
      webviews[label] = {
          {"window", view->window().label()}, {"url", view->url()}, {"settings", view->settings()}};
    }
    return {{"windows", std::move(windows)}, {"webviews", std::move(webviews)}};
  } else if (type == "sync") {
    // Nothing to do: the answer tells the driver that every earlier message has been handled.
  } else {
    throw ProtocolError("unknown message type " + type);
  }
  return nullptr;
}

// Handles one line and keeps its failures from ending the loop: a std::exception is logged and,
// when the message had an id, also answered. Ordinary messages are answered with "done", while
// requests are answered with "response", which forward_request's callback sends on success.
void PipeBackend::handle_line(const std::string& line) {
  // With exceptions turned off, bad text gives a discarded value. That is not an object, so the id
  // stays null and the failure is just logged.
  const Json message = Json::parse(line, nullptr, false);
  const bool is_object = message.is_object();
  const auto type = is_object ? message.find("type") : message.end();
  const bool is_request = is_object && type != message.end() && *type == "request";
  const auto id_it = is_object ? message.find("id") : message.end();
  // Taken out before the try block because the error path needs it as well.
  const Json id = is_object && id_it != message.end() ? *id_it : Json();
  try {
    if (message.is_discarded()) throw ProtocolError("not a JSON text");
    Json result = handle_message(message);
    if (!id.is_null() && !is_request) {
      writer_->send({{"type", "done"}, {"id", id}, {"result", std::move(result)}});
    }
  } catch (const std::exception& e) {
    std::cerr << "tessary-pipe: could not handle a driver message: " << e.what() << "\n";
    if (id.is_null()) return;
    if (!is_request) {
      writer_->send({{"type", "done"}, {"id", id}, {"error", e.what()}});
      return;
    }
    // The page's request must not hang: answer it as a web view that is gone.
    const std::string text = "failed to acquire webview reference";
    // The inner list is spelled Json::array because plain braces around a pair of texts would
    // become an object, while the driver is sent headers as a list of pairs.
    writer_->send({{"type", "response"},
                   {"id", id},
                   {"status", 500},
                   {"headers", Json::array({Json::array({"Content-Type", "text/plain"})})},
                   {"body", base64_encode(Bytes(text.begin(), text.end()))}});
  }
}

}  // namespace

// Neither stream is closed by the backend. The detached reader may go on using `in` after the
// backend is gone, so the caller must keep it open.
std::unique_ptr<Backend> make_pipe_backend(std::FILE* in, std::FILE* out) {
  return std::make_unique<PipeBackend>(in, out);
}

}  // namespace tessary::host
