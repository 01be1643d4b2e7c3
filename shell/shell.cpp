/*
 * Keeps the program's windows and web views by label, turns native window reports into page
 * events, and carries a page's call through key check, access decision and module handler. A
 * window opens in two steps: open_window records it and prepares its web view, and adopt_webview
 * records the view once the backend has made it. Closing has two steps as well: the slot is marked
 * dead at once, and a task posted to the backend erases it later. mu_ guards the window and web
 * view tables and stays held while a script is handed to a native view. The event hub calls eval
 * under a lock of its own, so the hub has to be called with mu_ released.
 */
#include "shell/shell.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <utility>

#include "access/authority.hpp"
#include "bridge/channel_queue.hpp"
#include "bridge/scripts.hpp"
#include "context/application_context.hpp"
#include "shell/bridge_scripts.hpp"
#include "shell/event_hub.hpp"
#include "shell/menu_action.hpp"
#include "shell/routes.hpp"

namespace tessary {
namespace {

// "http://shell.localhost" -> scheme http, host shell.localhost. The forms are the backend's own
// constants, never page input.
access::LocalOriginForm local_form_of(const PlatformForms& forms) {
  access::LocalOriginForm form;
  const auto sep = forms.local_origin.find("://");
  if (sep != std::string::npos) {
    form.scheme = forms.local_origin.substr(0, sep);
    form.host = forms.local_origin.substr(sep + 3);
  }
  return form;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // The length of the key is public (always 20); only the content must not leak through timing.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Differences are gathered with OR so that a later byte cannot cancel an earlier one: 'a'
    // against 'b' gives 0x61 ^ 0x62 = 0x03, and diff stays nonzero to the end. Leaving the loop
    // early would make the time depend on where the keys differ.
    diff = static_cast<unsigned char>(
        diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
  }
  return diff == 0;
}

Json size_json(PhysicalSize size) {
  return {{"width", size.width}, {"height", size.height}};
}

}  // namespace

// One native window and the shell's view of it; receives the window's reports.
class Shell::WindowSlot final : public WindowObserver {
 public:
  // The slot exists before its native window because the backend takes it as the observer when
  // creating that window. Until attach runs, native() is null, and reports that arrive meanwhile
  // need only the shell and the label.
  WindowSlot(Shell& shell, WindowDefinition definition)
      : shell_(shell), definition_(std::move(definition)) {}

  const std::string& label() const { return definition_.label; }
  const WindowDefinition& definition() const { return definition_; }
  NativeWindow* native() { return native_.get(); }
  void attach(std::unique_ptr<NativeWindow> native) { native_ = std::move(native); }
  bool alive() const { return alive_; }

  void resized(PhysicalSize inner) override {
    shell_.events().emit_to_window(label(), "shell://resize", size_json(inner));
  }
  void moved(PhysicalPosition outer) override {
    shell_.events().emit_to_window(label(), "shell://move", {{"x", outer.x}, {"y", outer.y}});
  }
  void focus_changed(bool focused) override {
    shell_.events().emit_to_window(label(), focused ? "shell://focus" : "shell://blur", nullptr);
  }
  void scale_changed(double scale_factor, PhysicalSize inner) override {
    shell_.events().emit_to_window(label(), "shell://scale-change",
                                   {{"scaleFactor", scale_factor}, {"size", size_json(inner)}});
  }
  void theme_changed(Theme theme) override {
    shell_.events().emit_to_window(label(), "shell://theme-changed",
                                   theme == Theme::Dark ? "dark" : "light");
  }
  // Returns true when the window may close. The event goes out in either case, so a page that
  // holds the window still hears of the request. With a Window listener for "main" in a live
  // document, closing "main" returns false and request_close leaves the window standing.
  bool close_requested() override {
    // Only a Window or WebviewWindow listener for this label holds the window open.
    const bool held = shell_.events().holds_close(label());
    shell_.events().emit_to_window(label(), "shell://close-requested", nullptr);
    return !held;
  }
  void destroyed() override {
    // destroy_window calls this after the native destroy(), which may already have reported it.
    // The flag makes the second call do nothing, so the event goes out once.
    if (!alive_) return;
    // Cleared before window_destroyed runs, because that method counts the windows still alive to
    // decide whether the program ends.
    alive_ = false;
    // Sent before window_destroyed drops the listeners of this window's web views, so those can
    // still be among the receivers.
    shell_.events().emit_to_window(label(), "shell://destroyed", nullptr);
    shell_.window_destroyed(label());
  }
  void drag(const DragEvent& event) override {
    Json payload = nullptr;
    // A Leave event keeps these starting values: its name and a null payload, without paths or
    // position.
    const char* name = "shell://drag-leave";
    const Json position = {{"x", event.x}, {"y", event.y}};
    switch (event.kind) {
      case DragKind::Enter:
        name = "shell://drag-enter";
        payload = {{"paths", event.paths}, {"position", position}};
        break;
      case DragKind::Over:
        name = "shell://drag-over";
        payload = {{"position", position}};
        break;
      case DragKind::Drop:
        name = "shell://drag-drop";
        payload = {{"paths", event.paths}, {"position", position}};
        break;
      case DragKind::Leave:
        break;
    }
    // The web view forms the window's content, so drags are window events. When every web view
    // of the window carries the window's own label they go to every listener of that label.
    bool all_same_label = true;
    // With the single web view "main" in window "main" the flag stays true and listeners of any
    // kind for that label qualify. A second view "side" in the same window clears it, and the drag
    // goes out as a window event. webviews() returns a copy, so mu_ is free again when the event
    // is emitted.
    for (const auto& info : shell_.webviews()) {
      if (info.window_label == label() && info.label != label()) all_same_label = false;
    }
    if (all_same_label) {
      shell_.events().emit_to_any_label(label(), name, payload);
    } else {
      shell_.events().emit_to_window(label(), name, payload);
    }
  }
  // The shared pointer keeps the entry alive while it runs, even if activate closes its own rid. A
  // rid that names a resource of another type also does nothing, since the lookup casts to
  // MenuAction.
  void menu_activated(std::uint32_t rid) override {
    // A stale id (the entry was closed while its menu was open) names nothing and does nothing.
    if (auto action = shell_.resources().get<MenuAction>(rid)) action->activate(shell_, label());
  }

 private:
  Shell& shell_;
  // The slot's own copy. window_definition and the web view setup hand out pointers to it, which
  // are good only as long as the slot.
  WindowDefinition definition_;
  std::unique_ptr<NativeWindow> native_;
  bool alive_ = true;
};

// One web view; receives its page's requests.
class Shell::WebviewSlot final : public WebviewRequests {
 public:
  WebviewSlot(Shell& shell, std::string label, std::string window_label, std::string local_origin,
              std::string allow_origin)
      : shell_(shell),
        label_(std::move(label)),
        window_label_(std::move(window_label)),
        local_origin_(std::move(local_origin)),
        allow_origin_(std::move(allow_origin)) {}

  const std::string& label() const { return label_; }
  const std::string& window_label() const { return window_label_; }
  NativeWebview* native() { return native_.get(); }
  void attach(std::unique_ptr<NativeWebview> native) { native_ = std::move(native); }
  DocumentToken document_token() const { return DocumentToken(document_); }

  void ipc_request(HttpRequest request, const bridge::BodyStream& body,
                   std::function<void(HttpResponse)> respond) override {
    bridge::handle_primary_request(shell_, label_, std::move(request), body, std::move(respond));
  }
  HttpResponse local_request(const std::string& url) override {
    return answer_local_request(shell_.context().assets, url, local_origin_, allow_origin_);
  }
  void web_message(const std::string& page_url, const std::string& text) override {
    bridge::handle_fallback_message(shell_, label_, page_url, text);
  }
  void frame_message(const std::string& page_url, const std::string& text,
                     bridge::FrameDocument frame) override {
    bridge::handle_fallback_message(shell_, label_, page_url, text, std::move(frame));
  }
  bool navigation_starting(const std::string& url) override {
    return shell_.navigation_allowed(window_label_, label_, url);
  }
  // The label is captured by value because this slot may be gone when the task runs; close_webview
  // then finds no entry and returns.
  void close_requested() override {
    // window.close() removes the web view; its window stays open. Deferred so the backend is not
    // destroyed from inside its own callback.
    shell_.backend().post([&shell = shell_, label = label_] { shell.close_webview(label); });
  }
  void top_level_document_replaced() override {
    // A listener belongs to the document that registered it, so none survives its document and
    // no close request stays held by a listener that no live page knows.
    document_->fetch_add(1);
    {
      // This lock is confined to its block. Shell::frame_document takes frames_mu_ while holding
      // mu_, and the hub takes mu_ while holding its own lock, so calling the hub below with
      // frames_mu_ held could deadlock.
      std::lock_guard lock(frames_mu_);
      frames_.clear();
      frame_order_.clear();
    }
    // Needed besides the counter: the hub stores no token for a top document's listeners, so
    // counting up alone would not end them.
    shell_.events().forget_webview(label_);
    shell_.channel_queue().drop_webview(label_);
  }

  // Tells which document of iframe `key` is speaking. If "a" speaks first, it becomes current in
  // generation 0. When "b" speaks, the generation rises to 1 and "a" joins the ended ids. A late
  // message from "a" then gets nullopt, and the fallback route drops it. An empty id changes
  // nothing and gets a token of the present generation.
  std::optional<DocumentToken> frame_document(std::string_view key, std::string_view id) {
    std::lock_guard lock(frames_mu_);
    auto it = frames_.find(key);
    if (it == frames_.end()) {
      // The iframes of a page are the page's to make; the oldest one's record goes first.
      if (frame_order_.size() >= kMaxFramesFollowed) {
        // The front is the key first seen longest ago, however recently it was used. Removing one
        // before adding one keeps the table at 256 entries at most.
        frames_.erase(frame_order_.front());
        frame_order_.pop_front();
      }
      it = frames_.emplace(std::string(key), FrameIds{}).first;
      frame_order_.emplace_back(key);
    }
    FrameIds& frame = it->second;
    if (!id.empty() && id != frame.current) {
      if (std::find(frame.ended.begin(), frame.ended.end(), id) != frame.ended.end()) {
        return std::nullopt;
      }
      // The first id only names the generation already running, so tokens given out earlier for
      // messages without an id are not ended by it.
      if (!frame.current.empty()) {
        frame.generation->fetch_add(1);
        frame.ended.push_back(frame.current);
        if (frame.ended.size() > kMaxEndedIds) frame.ended.pop_front();
      }
      frame.current = std::string(id);
    }
    return DocumentToken(frame.generation);
  }

 private:
  Shell& shell_;
  std::string label_;
  std::string window_label_;
  std::string local_origin_;
  std::string allow_origin_;
  // How many iframes' documents are followed, and how many ended ids each remembers: enough for
  // a page's own frames and for what is still on its way from the documents they showed.
  static constexpr std::size_t kMaxFramesFollowed = 256;
  static constexpr std::size_t kMaxEndedIds = 32;
  struct FrameIds {
    std::string current;
    std::deque<std::string> ended;
    std::shared_ptr<DocumentToken::Counter> generation =
        std::make_shared<DocumentToken::Counter>(0);
  };

  std::unique_ptr<NativeWebview> native_;
  std::shared_ptr<DocumentToken::Counter> document_ = std::make_shared<DocumentToken::Counter>(0);
  std::mutex frames_mu_;
  std::map<std::string, FrameIds, std::less<>> frames_;
  // Keys in the order they were first seen. It must hold the same keys as frames_, each once, or
  // eviction would miss its record.
  std::deque<std::string> frame_order_;
};

Shell::Shell(std::shared_ptr<const ApplicationContext> context, Backend& backend,
             std::string invoke_key, std::string post_message_script)
    : context_(std::move(context)),
      backend_(backend),
      forms_(backend.forms()),
      invoke_key_(std::move(invoke_key)),
      post_message_script_(std::move(post_message_script)) {
  if (!context_ || !context_->authority) throw std::runtime_error("application context incomplete");
  gate_ = std::make_unique<access::Gate>(context_->authority, local_form_of(forms_));
  // The hub runs its scripts with its own lock held, and eval then takes mu_. The order is
  // therefore hub first, mu_ second; calling into events_ while holding mu_ would reverse it and
  // could deadlock. The lambda keeps `this`, so the shell must stay at one address.
  events_ = std::make_unique<bridge::EventHub>(
      [this](const std::string& label, std::string script) { eval(label, std::move(script)); });
  channel_queue_ = std::make_unique<bridge::ChannelQueue>();
}

Shell::~Shell() {
  // Resources first: a menu entry's page channel says goodbye through eval(), which needs the
  // web view table and its lock.
  resources_.clear();
  std::lock_guard lock(mu_);
  // Web views go before the windows that host them.
  webviews_.clear();
  windows_.clear();
}

bool Shell::invoke_key_matches(std::string_view key) const {
  return constant_time_equal(key, invoke_key_);
}

bool Shell::admit_invoke_key(std::string_view key) const {
  if (invoke_key_matches(key)) return true;
  const std::uint64_t count = dropped_calls_.fetch_add(1) + 1;
  // Finds the smallest power of ten not below count, so a line is printed for calls 1, 10, 100 and
  // so on, and a flood of bad calls cannot flood the log. Count 10 stops at 10 and prints; count
  // 11 climbs to 100 and stays quiet. The bound in the loop keeps the multiplication from
  // overflowing.
  std::uint64_t tenfold = 1;
  while (tenfold < count && tenfold <= UINT64_MAX / 10) tenfold *= 10;
  if (count == 1) {
    std::fputs("tessary: dropped a command call that carried a wrong invoke key\n", stderr);
  } else if (count == tenfold) {
    std::fprintf(stderr, "tessary: dropped %llu command calls that carried a wrong invoke key\n",
                 static_cast<unsigned long long>(count));
  } else {
    return false;
  }
  // The Windows C run time buffers standard error when it is a pipe; the line is due now.
  std::fflush(stderr);
  return false;
}

// Order matters: decide takes the first module whose name matches, and navigation hooks are asked
// in this order. No lock guards the list, so registration has to be finished before calls or
// navigations walk it.
void Shell::register_module(std::unique_ptr<CommandModule> module) {
  modules_.push_back(std::move(module));
}

// A window label has one handler; setting another replaces it, and an empty one counts as none.
void Shell::set_navigation_handler(std::string window_label, NavigationHandler handler) {
  navigation_handlers_[std::move(window_label)] = std::move(handler);
}

// The window's own handler is asked first, then the modules, and the first false ends the search.
// The request holds views of the arguments, so a hook that keeps any of them must copy it.
bool Shell::navigation_allowed(std::string_view window_label, std::string_view webview_label,
                               std::string_view url) {
  const NavigationRequest request{window_label, webview_label, url};
  // Called from the platform's own callbacks, which an exception must not cross; a hook that
  // fails refuses, so that its failure cannot let a navigation through.
  try {
    if (auto it = navigation_handlers_.find(window_label);
        it != navigation_handlers_.end() && it->second && !it->second(request)) {
      return false;
    }
    for (const auto& module : modules_) {
      if (!module->on_navigation(request)) return false;
    }
    return true;
  } catch (const std::exception& e) {
    // The length is passed along because a string_view need not end in a zero byte.
    std::fprintf(stderr, "navigation to %.*s refused: the navigation hook failed: %s\n",
                 static_cast<int>(url.size()), url.data(), e.what());
    std::fflush(stderr);
    return false;
  }
}

int Shell::run() {
  return backend_.run([this] {
    try {
      // The first window that fails ends the loop, and its error leaves as WindowSetupError, so
      // the caller can tell a failed start by type.
      for (const auto& definition : context_->config.app.windows) {
        if (definition.create) create_window(definition);
      }
    } catch (const std::exception& e) {
      throw WindowSetupError(e.what());
    }
  });
}

std::string Shell::start_url_for(const WindowDefinition& definition) const {
  if (definition.url.kind != StartAddress::Kind::LocalPath) return definition.url.value;
  std::string path = definition.url.value;
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  return local_origin_for(definition) + "/" + path;
}

std::string Shell::local_origin_for(const WindowDefinition& definition) const {
  return definition.use_https_scheme ? forms_.local_origin_https : forms_.local_origin;
}

Shell::PendingWebview Shell::open_window(const WindowDefinition& definition) {
  {
    // Both tables are checked because the window and its web view share one label. A destroyed
    // window still counts until its cleanup task has run, so its label is not free at once.
    std::lock_guard lock(mu_);
    if (windows_.count(definition.label) || webviews_.count(definition.label)) {
      throw std::runtime_error("a window or web view with label " + definition.label +
                               " already exists");
    }
  }
  // Made and attached without mu_: a report that arrives during creation passes through the hub to
  // eval, which takes that lock. If the backend throws, the slot dies here and no table entry is
  // left.
  auto slot = std::make_unique<WindowSlot>(*this, definition);
  // Stays valid after the slot moves into the table, since only the unique_ptr moves, not the
  // object.
  WindowSlot& window = *slot;
  window.attach(backend_.create_window(definition, window));
  {
    std::lock_guard lock(mu_);
    windows_.emplace(definition.label, std::move(slot));
  }
  events_->emit("shell://window-created", {{"label", definition.label}});

  const std::string local_origin = local_origin_for(definition);
  const std::string allow_origin = local_allow_origin(definition.url, local_origin);
  PendingWebview pending;
  pending.label = definition.label;
  pending.window = &window;
  // Not in the table yet. Until adopt_webview adds it, webview() finds nothing under this label
  // and eval drops its scripts.
  pending.view = std::make_unique<WebviewSlot>(*this, definition.label, definition.label,
                                               local_origin, allow_origin);
  pending.setup.label = definition.label;
  pending.setup.window_label = definition.label;
  // Points at the slot's copy, not the caller's argument, which may be gone before a deferred
  // creation ends.
  pending.setup.definition = &window.definition();
  pending.setup.scripts = bridge::build_bridge_scripts(*this, definition.label, definition.label,
                                                       definition.use_https_scheme);
  pending.setup.start_url = start_url_for(definition);
  return pending;
}

void Shell::adopt_webview(PendingWebview pending, std::unique_ptr<NativeWebview> native) {
  // Attached before the table entry is made, so whoever finds the view under the lock also finds
  // its native object.
  pending.view->attach(std::move(native));
  {
    std::lock_guard lock(mu_);
    webviews_.emplace(pending.label, std::move(pending.view));
  }
  events_->emit("shell://webview-created", {{"label", pending.label}});
}

void Shell::create_window(const WindowDefinition& definition) {
  PendingWebview pending = open_window(definition);
  std::unique_ptr<NativeWebview> native;
  try {
    native = backend_.create_webview(*pending.window->native(), pending.setup, *pending.view);
  } catch (...) {
    // The window that was to hold the web view goes with the failed creation.
    destroy_window(definition.label);
    throw;
  }
  adopt_webview(std::move(pending), std::move(native));
}

// A label already in use throws from here straight to the caller; failures after that reach
// `done`, which gets a null pointer on success.
void Shell::create_window_later(const WindowDefinition& definition,
                                std::function<void(std::exception_ptr)> done) {
  // Shared because std::function needs copyable captures and the pending view has a single owner.
  // The callback's copy also keeps the setup and the view alive, which the backend was given by
  // reference.
  auto pending = std::make_shared<PendingWebview>(open_window(definition));
  backend_.create_webview_later(
      *pending->window->native(), pending->setup, *pending->view,
      [this, pending, done = std::move(done)](std::unique_ptr<NativeWebview> native,
                                              std::exception_ptr error) {
        // Compares the slot, not just the label, since another window may have taken the label
        // meanwhile. The old pointer is only compared and never followed, because its slot may
        // already be erased.
        const bool window_left = find_window_slot(pending->label) == pending->window;
        if (!error && !window_left) {
          error = std::make_exception_ptr(std::runtime_error(
              "the window " + pending->label + " was closed before its web view was ready"));
        }
        if (error) {
          // The native view is released before the window that hosts it is destroyed.
          native.reset();
          // The window that was to hold the web view goes with the failed creation.
          if (window_left) destroy_window(pending->label);
          done(error);
          return;
        }
        adopt_webview(std::move(*pending), std::move(native));
        done(nullptr);
      });
}

// A dead slot counts as missing even while it waits in the table. The pointer is used after the
// lock is gone; this works because slots are erased only by the posted cleanup task and the
// destructor.
Shell::WindowSlot* Shell::find_window_slot(std::string_view label) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  return it == windows_.end() || !it->second->alive() ? nullptr : it->second.get();
}

NativeWindow* Shell::window(std::string_view label) {
  auto* slot = find_window_slot(label);
  return slot ? slot->native() : nullptr;
}

NativeWebview* Shell::webview(std::string_view label) {
  std::lock_guard lock(mu_);
  auto it = webviews_.find(label);
  return it == webviews_.end() ? nullptr : it->second->native();
}

// Unlike window(), this also answers for a destroyed window until its slot is erased. The pointer
// is good no longer than that slot.
const WindowDefinition* Shell::window_definition(std::string_view label) const {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second->definition();
}

std::vector<std::string> Shell::window_labels() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> labels;
  for (const auto& [label, slot] : windows_) {
    if (slot->alive()) labels.push_back(label);
  }
  return labels;
}

std::vector<Shell::WebviewInfo> Shell::webviews() const {
  std::lock_guard lock(mu_);
  std::vector<WebviewInfo> result;
  for (const auto& [label, slot] : webviews_) result.push_back({label, slot->window_label()});
  return result;
}

std::string Shell::window_of_webview(std::string_view webview_label) const {
  std::lock_guard lock(mu_);
  auto it = webviews_.find(webview_label);
  return it == webviews_.end() ? std::string() : it->second->window_label();
}

void Shell::close_webview(std::string_view label) {
  // Declared outside the locked block, so the web view is destroyed at the end of the method, with
  // mu_ released and its listeners already forgotten.
  std::unique_ptr<WebviewSlot> doomed;
  {
    std::lock_guard lock(mu_);
    auto it = webviews_.find(label);
    if (it == webviews_.end()) return;
    doomed = std::move(it->second);
    webviews_.erase(it);
  }
  events_->forget_webview(label);
}

// Asks the slot the same question as a native close does, event included, and destroys the window
// only if no listener holds it.
void Shell::request_close(std::string_view window_label) {
  auto* slot = find_window_slot(window_label);
  if (slot && slot->close_requested()) destroy_window(window_label);
}

void Shell::destroy_window(std::string_view window_label) {
  auto* slot = find_window_slot(window_label);
  if (!slot) return;
  // The slot stays usable after this call because window_destroyed posts its removal instead of
  // erasing it here.
  if (slot->native()) {
    slot->native()->destroy();
  }
  // A backend reports destroyed() from destroy(); make sure the shell's view follows even when it
  // did not (or when the native window never came to exist).
  slot->destroyed();
}

void Shell::window_destroyed(std::string_view window_label) {
  std::vector<std::string> gone_views;
  bool any_left = false;
  {
    std::lock_guard lock(mu_);
    for (const auto& [label, view] : webviews_) {
      if (view->window_label() == window_label) gone_views.push_back(label);
    }
    for (const auto& [label, slot] : windows_) any_left = any_left || slot->alive();
  }
  // Runs after the lock is released, as hub calls must. The labels were gathered first for that
  // reason.
  for (const auto& label : gone_views) events_->forget_webview(label);
  // The native objects may still be on the call stack; release them from the loop.
  backend_.post([this, label = std::string(window_label), gone_views] {
    // Locals are destroyed in reverse order, so the web views declared below go before their
    // window, and both go after the inner block has released mu_.
    std::unique_ptr<WindowSlot> window;
    std::vector<std::unique_ptr<WebviewSlot>> views;
    {
      std::lock_guard lock(mu_);
      for (const auto& view_label : gone_views) {
        auto it = webviews_.find(view_label);
        if (it != webviews_.end()) {
          views.push_back(std::move(it->second));
          webviews_.erase(it);
        }
      }
      auto it = windows_.find(label);
      if (it != windows_.end() && !it->second->alive()) {
        window = std::move(it->second);
        windows_.erase(it);
      }
    }
  });
  // The closing window is already marked dead, so with "main" and "settings" open, closing
  // "settings" leaves the program running and closing "main" next ends it.
  if (!any_left) backend_.exit(0);
}

std::optional<DocumentToken> Shell::frame_document(std::string_view webview_label,
                                                   std::string_view frame_key,
                                                   std::string_view document_id) {
  std::lock_guard lock(mu_);
  auto it = webviews_.find(webview_label);
  // An ended token means that the web view is gone; nullopt is kept for a message from an iframe
  // document that has been replaced.
  if (it == webviews_.end()) return DocumentToken::ended();
  return it->second->frame_document(frame_key, document_id);
}

DocumentToken Shell::document_token(std::string_view webview_label) const {
  std::lock_guard lock(mu_);
  auto it = webviews_.find(webview_label);
  return it == webviews_.end() ? DocumentToken::ended() : it->second->document_token();
}

// A script for an unknown label is dropped silently. Holding mu_ across the native call keeps
// close_webview on another thread from releasing the view midway.
void Shell::eval(std::string_view webview_label, std::string script) {
  std::lock_guard lock(mu_);
  auto it = webviews_.find(webview_label);
  if (it != webviews_.end() && it->second->native()) it->second->native()->eval(std::move(script));
}

void Shell::eval(std::string_view webview_label, std::string script,
                 const DocumentToken& document) {
  std::lock_guard lock(mu_);
  auto it = webviews_.find(webview_label);
  if (it != webviews_.end() && it->second->native()) {
    it->second->native()->eval_in_document(std::move(script), document);
  }
}

// Needs no body, so both routes can refuse a call before reading or parsing the rest. The result
// carries either a refusal or a module: the gate speaks first, then calls that name no module are
// refused, then modules are searched by name.
Shell::CallDecision Shell::decide(std::string_view command, std::string_view window_label,
                                  std::string_view webview_label, std::string_view page_url) const {
  CallDecision decision;
  decision.outcome = gate_->check(command, window_label, webview_label, page_url);
  const access::CallTarget& target = decision.outcome.target;
  if (decision.outcome.refusal) {
    decision.refusal = std::move(decision.outcome.refusal);
  } else if (!target.module_call) {
    // This program defines no application commands.
    decision.refusal = access::command_not_found_message(command);
  } else {
    for (const auto& candidate : modules_) {
      if (candidate->name() == target.module) {
        decision.module = candidate.get();
        break;
      }
    }
    if (!decision.module) decision.refusal = access::plugin_not_found_message(target.module);
  }
  return decision;
}

void Shell::run_decided(CallDecision decision, CallRequest request, std::string_view window_label,
                        std::string_view webview_label, ReplySink reply,
                        std::optional<bridge::FrameDocument> frame) {
  if (decision.refusal || !decision.module) {
    reply.error(decision.refusal ? *decision.refusal : "command failed");
    return;
  }
  CommandModule& module = *decision.module;
  // Copied because the next statement moves the command into the invocation, while the not-found
  // reply still needs it.
  const std::string command = decision.outcome.target.command;
  // The reply sink is copied in, not moved, so that this method can still answer when the handler
  // returns false or throws.
  Invocation invocation{*this,
                        std::move(decision.outcome.target.command),
                        std::move(request),
                        std::string(window_label),
                        std::string(webview_label),
                        std::move(decision.outcome.grants),
                        reply,
                        std::move(frame)};
  try {
    if (!module.handle(invocation)) reply.error(access::command_not_found_message(command));
  } catch (const std::exception& e) {
    // A handler fault ends that call only.
    reply.error(e.what());
  } catch (...) {
    reply.error("command failed");
  }
}

void Shell::dispatch(CallRequest request, std::string_view window_label,
                     std::string_view webview_label, ReplySink reply,
                     std::optional<bridge::FrameDocument> frame) {
  if (!admit_invoke_key(request.invoke_key)) {
    // Discarded, not answered with an error, so a caller with a wrong key gets no reply, as on the
    // other routes.
    reply.discard();
    return;
  }
  CallDecision decision = decide(request.command, window_label, webview_label, request.page_url);
  run_decided(std::move(decision), std::move(request), window_label, webview_label,
              std::move(reply), std::move(frame));
}

}  // namespace tessary
