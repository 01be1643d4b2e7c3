// A minimal in-memory backend for shell tests: windows and web views that record what they get.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/backend.hpp"

namespace tessary::testing {

// Keeps each applied command without acting on it, so the state stays as built, with just the
// title taken from the definition. The observer is held by reference and must outlive the window.
class FakeWindow : public NativeWindow {
 public:
  FakeWindow(const WindowDefinition& definition, WindowObserver& window_observer)
      : observer(window_observer) {
    state_.title = definition.title;
  }
  WindowState state() const override { return state_; }
  void apply(std::string_view command, const Json& value) override {
    applied.emplace_back(command, value);
  }
  // The flag is set before the observer is told, so a second destroy, even one made from inside
  // that callback, returns at once and the observer hears of it once.
  void destroy() override {
    if (destroyed) return;
    destroyed = true;
    observer.destroyed();
  }
  WindowObserver& observer;
  std::vector<std::pair<std::string, Json>> applied;
  bool destroyed = false;

 private:
  WindowState state_;
};

// Scripts are stored in call order and not run. The requests reference is public so that a test
// can play the page and raise requests itself.
class FakeWebview : public NativeWebview {
 public:
  explicit FakeWebview(WebviewSpec created_with, WebviewRequests& page_requests)
      : spec(std::move(created_with)), requests(page_requests) {}
  void eval(std::string script) override { scripts.push_back(std::move(script)); }
  void apply(std::string_view command, const Json& value) override {
    applied.emplace_back(command, value);
  }
  PhysicalPosition position() const override { return {}; }
  PhysicalSize size() const override { return {}; }
  // Stays at the start address, since nothing here navigates.
  std::string url() const override { return spec.start_url; }
  WebviewSpec spec;
  WebviewRequests& requests;
  std::vector<std::string> scripts;
  std::vector<std::pair<std::string, Json>> applied;
};

class FakeBackend : public Backend {
 public:
  PlatformForms forms() const override {
    return {"windows", "http://shell.localhost", "https://shell.localhost", "\\", ";", true};
  }
  // Returns once the queue is empty instead of waiting for an exit call; -1 means that no status
  // was set.
  int run(std::function<void()> ready) override {
    ready();
    drain();
    return exit_status.value_or(-1);
  }
  void post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  void exit(int status) override { exit_status = status; }
  std::unique_ptr<NativeWindow> create_window(const WindowDefinition& definition,
                                              WindowObserver& observer) override {
    auto window = std::make_unique<FakeWindow>(definition, observer);
    // The caller owns the window, so this pointer is valid only while the caller keeps it. A later
    // window with the same label replaces the entry.
    windows[definition.label] = window.get();
    return window;
  }
  std::unique_ptr<NativeWebview> create_webview(NativeWindow&, const WebviewSpec& spec,
                                                WebviewRequests& requests) override {
    // Thrown before anything is recorded, so a failed label gets no entry in the map.
    if (fail_webviews) throw std::runtime_error("runtime error: no web view here");
    auto view = std::make_unique<FakeWebview>(spec, requests);
    webviews[spec.label] = view.get();
    return view;
  }
  std::vector<Monitor> monitors() const override { return {Monitor{}}; }
  std::optional<Monitor> primary_monitor() const override { return Monitor{}; }
  PhysicalPosition cursor_position() const override { return {}; }

  void drain() {
    while (!tasks.empty()) {
      // Taken off the queue before it runs, because the task may post more. Those run in this same
      // drain, so a task that keeps reposting itself would never let it end.
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }

  bool fail_webviews = false;
  std::optional<int> exit_status;
  std::deque<std::function<void()>> tasks;
  std::map<std::string, FakeWindow*> windows;
  std::map<std::string, FakeWebview*> webviews;
};

}  // namespace tessary::testing
