// A small in-memory backend and a shell over it, for module tests: windows with a settable state
// that record what they are asked to apply, web views that record scripts.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/application_context.hpp"
#include "modules/register.hpp"
#include "shell/backend.hpp"
#include "shell/shell.hpp"

namespace tessary::modules::testing {

// Reports whatever state a test puts in current. apply only logs the command and its value and
// leaves current alone, so a test that needs a changed state must set it itself.
class Window : public NativeWindow {
 public:
  Window(const WindowDefinition& definition, WindowObserver& window_observer)
      : observer(window_observer) {
    current.title = definition.title;
    current.inner_size = {static_cast<std::uint32_t>(definition.width),
                          static_cast<std::uint32_t>(definition.height)};
    // Inner and outer size start out equal, as for a window without a frame; the copy is made
    // once, so changing one later does not move the other.
    current.outer_size = current.inner_size;
  }
  WindowState state() const override { return current; }
  void apply(std::string_view command, const Json& value) override {
    applied.emplace_back(command, value);
  }
  void destroy() override {
    if (destroyed) return;
    // The flag is set before the observer is told, so a nested or repeated destroy returns at once
    // and the observer hears of it a single time. The title is logged first because the window may
    // be released as a result of that notification.
    destroyed = true;
    if (destroyed_log) destroyed_log->push_back(current.title);
    observer.destroyed();
  }
  WindowObserver& observer;
  // The shell releases a destroyed window soon after; tests read this log instead.
  std::vector<std::string>* destroyed_log = nullptr;
  WindowState current;
  std::vector<std::pair<std::string, Json>> applied;
  bool destroyed = false;
};

class Webview : public NativeWebview {
 public:
  explicit Webview(WebviewSpec webview_spec) : spec(std::move(webview_spec)) {}
  void eval(std::string script) override { scripts.push_back(std::move(script)); }
  void apply(std::string_view command, const Json& value) override {
    applied.emplace_back(command, value);
  }
  // Holds the clearing open until the test finishes it.
  void clear_browsing_data(std::function<void(std::optional<std::string>)> done) override {
    // Nothing calls done here; a test completes the request by invoking the stored callback, with
    // nullopt or an error text.
    clearing.push_back(std::move(done));
  }
  std::vector<std::function<void(std::optional<std::string>)>> clearing;
  PhysicalPosition position() const override { return {3, 4}; }
  PhysicalSize size() const override { return {640, 480}; }
  std::string url() const override { return spec.start_url; }
  WebviewSpec spec;
  std::vector<std::string> scripts;
  std::vector<std::pair<std::string, Json>> applied;
};

// Runs everything on the caller's thread with no real event loop: posted tasks wait in a queue
// until run or drain executes them. It hands ownership of windows and web views to the caller and
// keeps raw pointers by label, so that tests can look inside them.
class Backend : public tessary::Backend {
 public:
  explicit Backend(bool windows_paths = true) : windows_paths_(windows_paths) {}
  PlatformForms forms() const override {
    // Lets one test binary check both path and address styles, whatever system it runs on.
    if (windows_paths_)
      return {"windows", "http://shell.localhost", "https://shell.localhost", "\\", ";", true};
    return {"linux", "shell://localhost", "shell://localhost", "/", ":", false};
  }
  // Returns once the queue is empty, and always with 0; a status passed to exit is only kept in
  // exit_status for the test to read.
  int run(std::function<void()> ready) override {
    ready();
    drain();
    return 0;
  }
  void post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  void exit(int status) override { exit_status = status; }
  std::unique_ptr<NativeWindow> create_window(const WindowDefinition& definition,
                                              WindowObserver& observer) override {
    auto window = std::make_unique<Window>(definition, observer);
    window->destroyed_log = &destroyed_titles;
    // A second window with the same label replaces the entry, so the map shows the latest one.
    windows[definition.label] = window.get();
    return window;
  }
  std::unique_ptr<NativeWebview> create_webview(NativeWindow&, const WebviewSpec& spec,
                                                WebviewRequests&) override {
    auto view = std::make_unique<Webview>(spec);
    webviews[spec.label] = view.get();
    return view;
  }
  // With `create_later`, web views are made only when a test finishes a creation.
  void create_webview_later(NativeWindow& window, const WebviewSpec& spec,
                            WebviewRequests& requests, WebviewCreated done) override {
    if (!create_later) return tessary::Backend::create_webview_later(window, spec, requests, done);
    // The spec is copied because the caller's reference need not live until the test finishes the
    // creation.
    creations.push_back({spec, std::move(done)});
  }
  struct Creation {
    WebviewSpec spec;
    WebviewCreated done;
  };
  // Completes the creation at the given position in request order. Entries are not removed, so the
  // indexes of the others stay put; an index out of range throws. With an error, done gets a null
  // view and webviews is left unchanged.
  void finish_creation(std::size_t index, std::exception_ptr error = nullptr) {
    Creation& creation = creations.at(index);
    if (error) return creation.done(nullptr, error);
    auto view = std::make_unique<Webview>(creation.spec);
    // Registered before done takes ownership, so code run by the callback can already find the
    // view by its label.
    webviews[creation.spec.label] = view.get();
    creation.done(std::move(view), nullptr);
  }
  bool create_later = false;
  std::vector<Creation> creations;

  std::vector<Monitor> monitors() const override { return monitor_list; }
  std::optional<Monitor> primary_monitor() const override {
    if (monitor_list.empty()) return std::nullopt;
    return monitor_list.front();
  }
  PhysicalPosition cursor_position() const override { return {7, 8}; }

  void drain() {
    while (!tasks.empty()) {
      // The task is taken out of the queue before it runs, so it may post more work; that work is
      // run by the same loop.
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }

  // The first entry counts as the primary monitor; an empty list means there is none.
  std::vector<Monitor> monitor_list;
  std::optional<int> exit_status;
  std::deque<std::function<void()>> tasks;
  std::map<std::string, Window*> windows;  // entries dangle once the shell releases a window
  std::vector<std::string> destroyed_titles;
  std::map<std::string, Webview*> webviews;

 private:
  bool windows_paths_;
};

// Given to the shell and to each request that goes through dispatch, so that the key check passes.
inline constexpr const char* kKey = "0123456789abcdefghij";
inline constexpr const char* kLocalPage = "http://shell.localhost/index.html";

// A shell with the built-in modules and the main window open.
struct Host {
  explicit Host(bool windows_paths = true,
                std::function<void(Shell&)> setup = register_builtin_modules)
      : backend(windows_paths) {
    context = std::make_shared<ApplicationContext>(build_application_context());
    shell = std::make_unique<Shell>(context, backend, kKey, "/* post message */");
    // Modules are registered before the first window is created, so they are in place when it
    // opens.
    setup(*shell);
    shell->create_window(context->config.app.windows.front());
  }

  // answered tells a reply with an error apart from no reply at all, as ok is false in both cases.
  struct Outcome {
    bool ok = false;
    Json value;  // the JSON result, or the failure value
    Bytes raw;   // a raw result
    bool answered = false;
  };

  // Dispatches a call as the local page in `window` makes it, through key check, gate and module.
  Outcome call(const std::string& key, Json args = Json::object(),
               const std::string& window = "main", const std::string& page = kLocalPage) {
    CallRequest request;
    request.command = key;
    request.page_url = page;
    request.invoke_key = kKey;
    request.body = std::move(args);
    Outcome out;
    // The sink writes to the local out by reference, so the command must answer before dispatch
    // returns. For one that answers later use call_answered_later.
    shell->dispatch(std::move(request), window, window, ReplySink([&](CallReply reply) {
                      out.answered = true;
                      out.ok = reply.kind != CallReply::Kind::Error;
                      if (reply.kind == CallReply::Kind::OkRaw) {
                        out.raw = std::move(reply.bytes);
                      } else {
                        out.value = Json::parse(reply.json);
                      }
                    }));
    return out;
  }

  // The same for a call that may be answered after it returns.
  std::shared_ptr<Outcome> call_answered_later(const std::string& key, Json args) {
    // Shared between the caller and the sink, so a reply that comes after this function returns
    // still has somewhere to go. The reply is parsed as JSON without looking for a raw result, so
    // this suits commands with JSON answers.
    auto out = std::make_shared<Outcome>();
    CallRequest request;
    request.command = key;
    request.page_url = kLocalPage;
    request.invoke_key = kKey;
    request.body = std::move(args);
    shell->dispatch(std::move(request), "main", "main", ReplySink([out](CallReply reply) {
                      out->answered = true;
                      out->ok = reply.kind != CallReply::Kind::Error;
                      out->value = Json::parse(reply.json);
                    }));
    return out;
  }

  // Runs a module's handler directly, past the gate (for commands the grants leave out).
  Outcome direct(const std::string& module, const std::string& command, Json args = Json::object(),
                 const std::string& window = "main") {
    Outcome out;
    CallRequest request;
    request.command = "plugin:" + module + "|" + command;
    request.page_url = kLocalPage;
    request.body = std::move(args);
    // Built by hand instead of by dispatch, and the request carries no invoke key. As in call, the
    // sink refers to the local out, so the handler has to answer before this returns.
    Invocation inv{
        *shell, command, std::move(request), window, window, {}, ReplySink([&](CallReply reply) {
          out.answered = true;
          out.ok = reply.kind != CallReply::Kind::Error;
          if (reply.kind == CallReply::Kind::OkRaw) {
            out.raw = std::move(reply.bytes);
          } else {
            out.value = Json::parse(reply.json);
          }
        })};
    for (const auto& m : shell->modules()) {
      // The name is compared first, so only the matching module's handler runs. A false result
      // means it does not know the command; the reply is then discarded and the outcome filled in
      // here, with ok left false.
      if (m->name() == module && !m->handle(inv)) {
        inv.reply.discard();
        out.answered = true;
        out.value = "(no handler)";
      }
    }
    return out;
  }

  // Throws if no window labelled "main" was ever created; the reference is good only until the
  // shell releases the window.
  Window& main_window() { return *backend.windows.at("main"); }

  std::shared_ptr<ApplicationContext> context;
  // Declared before shell, so it is destroyed after it: the shell refers to the backend, and the
  // windows log into its destroyed_titles.
  Backend backend;
  std::unique_ptr<Shell> shell;
};

}  // namespace tessary::modules::testing
