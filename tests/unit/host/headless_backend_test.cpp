/*
 * Checks the headless backend, which keeps windows, web views and an event loop in memory without
 * a real desktop. A test creates a window from a definition, changes it by commands through
 * `apply` or by `simulate_` calls on the backend, and then reads both the window's state and the
 * lines its observer wrote down. Commands and simulated input address the same window, so limits
 * and focus must hold for both. The backend and observer are declared before the window, so that
 * they outlive it.
 */
#include "host/headless/headless_backend.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "context/window_definition.hpp"

namespace tessary::host {
namespace {

// Writes every report down as a short line.
class RecordingObserver : public WindowObserver {
 public:
  std::vector<std::string> events;
  // The answer given to a close request; a test sets it to false to keep the window open.
  bool allow_close = true;

  void resized(PhysicalSize s) override {
    events.push_back("resized " + std::to_string(s.width) + "x" + std::to_string(s.height));
  }
  void moved(PhysicalPosition p) override {
    events.push_back("moved " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  void focus_changed(bool f) override { events.push_back(f ? "focus" : "blur"); }
  void scale_changed(double s, PhysicalSize inner) override {
    // `std::to_string` writes six decimals, and the first three characters keep one of them: 2.0
    // stays `2.0`, but 1.25 would read `1.2`.
    events.push_back("scale " + std::to_string(s).substr(0, 3) + " " + std::to_string(inner.width) +
                     "x" + std::to_string(inner.height));
  }
  void theme_changed(Theme t) override { events.push_back(t == Theme::Dark ? "dark" : "light"); }
  bool close_requested() override {
    // Written down before answering, so a refused close still leaves a line.
    events.push_back("close-requested");
    return allow_close;
  }
  void destroyed() override { events.push_back("destroyed"); }
  void drag(const DragEvent&) override { events.push_back("drag"); }
};

// Stands in where a web view needs a request handler but the test sends no requests; the reply
// callback is never called.
class NoRequests : public WebviewRequests {
 public:
  void ipc_request(HttpRequest, const bridge::BodyStream&,
                   std::function<void(HttpResponse)>) override {}
  HttpResponse local_request(const std::string&) override { return {}; }
  void web_message(const std::string&, const std::string&) override {}
  void close_requested() override {}
};

Monitor monitor_at_scale(double scale) {
  Monitor m = HeadlessOptions::default_monitor();
  m.size = {3840, 2160};
  // 60 pixels less than the monitor's height, so centring in the work area and centring on the
  // whole screen give different results.
  m.work_area_size = {3840, 2100};
  m.scale_factor = scale;
  return m;
}

TEST(HeadlessWindow, CreationFollowsTheDefinitionInPhysicalPixels) {
  HeadlessOptions options;
  options.monitors = {monitor_at_scale(1.5)};
  HeadlessBackend backend(options);
  RecordingObserver observer;
  auto native = backend.create_window(main_window_definition(), observer);
  const WindowState s = native->state();
  EXPECT_EQ(s.scale_factor, 1.5);
  // 1440 x 900 logical at 1.5 gives 2160 x 1350. The frame adds 12 on both sides for 2184, and 47
  // above plus 12 below for 1409.
  EXPECT_EQ(s.inner_size, (PhysicalSize{2160, 1350}));
  // Frame of 12 px borders and a 47 px caption at 1.5; centred in the work area.
  EXPECT_EQ(s.outer_size, (PhysicalSize{2184, 1409}));
  // Integer division drops the half pixel: (2100 - 1409) / 2 is 345.
  EXPECT_EQ(s.outer_position, (PhysicalPosition{(3840 - 2184) / 2, (2100 - 1409) / 2}));
  EXPECT_EQ(s.inner_position, (PhysicalPosition{s.outer_position.x + 12, s.outer_position.y + 47}));
  EXPECT_EQ(s.title, "Tessary");
  EXPECT_TRUE(s.visible && s.focused && s.resizable && s.decorated);
  EXPECT_EQ(backend.window_labels(), std::vector<std::string>{"main"});
}

TEST(HeadlessWindow, APositionNeedsBothCoordinates) {
  HeadlessBackend backend;
  RecordingObserver observer;
  WindowDefinition both;
  both.label = "a";
  both.x = 100;
  both.y = 50;
  WindowDefinition only_x = both;
  only_x.label = "b";
  only_x.y.reset();
  WindowDefinition only_x_centred = only_x;
  only_x_centred.label = "c";
  only_x_centred.center = true;
  EXPECT_EQ(backend.create_window(both, observer)->state().outer_position,
            (PhysicalPosition{100, 50}));
  // With `y` missing, the given `x` of 100 is dropped as well and the window lands at the default
  // place.
  EXPECT_EQ(backend.create_window(only_x, observer)->state().outer_position,
            (PhysicalPosition{64, 64}));
  const WindowState c = backend.create_window(only_x_centred, observer)->state();
  // The cast keeps the subtraction signed, so a window wider than the monitor would give a
  // negative position instead of a huge one.
  EXPECT_EQ(c.outer_position.x, (1920 - std::int32_t(c.outer_size.width)) / 2);
}

TEST(HeadlessWindow, SizeLimitsHoldAgainstTheUserAndCommands) {
  HeadlessBackend backend;
  RecordingObserver observer;
  auto native = backend.create_window(main_window_definition(), observer);
  backend.simulate_resize("main", {500, 300});
  // The main window's minimum of 960 x 640 holds against the user's drag.
  EXPECT_EQ(native->state().inner_size, (PhysicalSize{960, 640}));
  backend.simulate_resize("main", {5000, 4000});
  // No maximum is set yet, and the monitor's size does not act as one.
  EXPECT_EQ(native->state().inner_size, (PhysicalSize{5000, 4000}));
  // A new maximum applies to the current size at once, not just to the next resize.
  native->apply("set_max_size", Json{{"width", 1200}, {"height", 1000}});
  EXPECT_EQ(native->state().inner_size, (PhysicalSize{1200, 1000}));
  // Null removes the minimum; without this the size of 100 x 100 below would be raised to 960 x
  // 640.
  native->apply("set_min_size", nullptr);
  native->apply("set_size", Json{{"width", 100}, {"height", 100}});
  EXPECT_EQ(native->state().inner_size, (PhysicalSize{100, 100}));
  // One line for each real change of size. Creating the window and clearing the minimum report
  // nothing.
  EXPECT_EQ(observer.events, (std::vector<std::string>{"resized 960x640", "resized 5000x4000",
                                                       "resized 1200x1000", "resized 100x100"}));
  // Garbage values change nothing and do not throw.
  for (const Json& bad : {Json("x"), Json::array({1, 2}), Json{{"width", "a"}}, Json(nullptr)}) {
    native->apply("set_size", bad);
    native->apply("set_position", bad);
    native->apply("set_fullscreen", bad);
  }
  EXPECT_EQ(native->state().inner_size, (PhysicalSize{100, 100}));
}

TEST(HeadlessWindow, MaximizeFullscreenAndRestore) {
  HeadlessBackend backend;
  RecordingObserver observer;
  auto native = backend.create_window(main_window_definition(), observer);
  const WindowState before = native->state();
  native->apply("maximize", nullptr);
  WindowState s = native->state();
  EXPECT_TRUE(s.maximized);
  EXPECT_EQ(s.outer_position, (PhysicalPosition{0, 0}));
  // Maximizing fills the work area with the frame included, while fullscreen below covers all 1080
  // rows with the content alone.
  EXPECT_EQ(s.outer_size, (PhysicalSize{1920, 1040}));
  native->apply("set_fullscreen", true);
  s = native->state();
  EXPECT_TRUE(s.fullscreen);
  EXPECT_EQ(s.inner_size, (PhysicalSize{1920, 1080}));
  // Fullscreen was entered from the maximized state, so both have to be undone. The bounds from
  // before maximizing must survive the two steps, not be overwritten by the maximized ones.
  native->apply("set_fullscreen", false);
  native->apply("unmaximize", nullptr);
  s = native->state();
  EXPECT_FALSE(s.maximized || s.fullscreen);
  EXPECT_EQ(s.outer_position, before.outer_position);
  EXPECT_EQ(s.inner_size, before.inner_size);
}

TEST(HeadlessWindow, FocusIsHeldByOneWindowAtATime) {
  HeadlessBackend backend;
  RecordingObserver first_observer, second_observer;
  WindowDefinition second = main_window_definition();
  second.label = "second";
  auto first = backend.create_window(main_window_definition(), first_observer);
  auto other = backend.create_window(second, second_observer);
  EXPECT_FALSE(first->state().focused);
  EXPECT_TRUE(other->state().focused);
  // Creating the second window took the focus from the first. The new window's own focus is not
  // reported, as its observer shows further down.
  EXPECT_EQ(first_observer.events, std::vector<std::string>{"blur"});
  first->apply("set_focus", nullptr);
  EXPECT_TRUE(first->state().focused);
  EXPECT_FALSE(other->state().focused);
  first->apply("minimize", nullptr);
  EXPECT_FALSE(first->state().focused);
  // Still a single line: minimizing the first window does not hand the focus back to this one.
  EXPECT_EQ(second_observer.events, std::vector<std::string>{"blur"});
  EXPECT_EQ(first_observer.events, (std::vector<std::string>{"blur", "focus", "blur"}));
}

TEST(HeadlessWindow, ThemeFollowsTheSystemUnlessForced) {
  HeadlessBackend backend;
  RecordingObserver a_observer, b_observer;
  WindowDefinition forced;
  forced.label = "forced";
  forced.theme = Theme::Light;
  auto follows = backend.create_window(main_window_definition(), a_observer);
  auto fixed = backend.create_window(forced, b_observer);
  backend.simulate_system_theme(Theme::Dark);
  EXPECT_EQ(follows->state().theme, Theme::Dark);
  EXPECT_EQ(fixed->state().theme, Theme::Light);
  // Null removes the forced theme, and the window takes the system's current one at once, without
  // waiting for the next change.
  fixed->apply("set_theme", nullptr);
  EXPECT_EQ(fixed->state().theme, Theme::Dark);
  follows->apply("set_theme", "light");
  EXPECT_EQ(follows->state().theme, Theme::Light);
  // The `blur` comes from creating the second window; the themes follow from the system change and
  // then the command.
  EXPECT_EQ(a_observer.events, (std::vector<std::string>{"blur", "dark", "light"}));
}

TEST(HeadlessWindow, ScaleChangesKeepTheLogicalSize) {
  HeadlessBackend backend;
  RecordingObserver observer;
  auto native = backend.create_window(main_window_definition(), observer);
  backend.simulate_scale("main", 2.0);
  EXPECT_EQ(native->state().inner_size, (PhysicalSize{2880, 1800}));
  // A scale change is one report that carries the new inner size, with no separate `resized` line.
  EXPECT_EQ(observer.events, std::vector<std::string>{"scale 2.0 2880x1800"});
  backend.simulate_resize("main", {100, 100});
  EXPECT_EQ(native->state().inner_size, (PhysicalSize{1920, 1280}));  // 960 x 640 at scale 2
}

TEST(HeadlessWindow, CloseAsksTheObserverAndDisabledCloseDoesNothing) {
  HeadlessBackend backend;
  RecordingObserver observer;
  auto native = backend.create_window(main_window_definition(), observer);
  observer.allow_close = false;
  EXPECT_FALSE(backend.simulate_close("main"));
  native->apply("set_closable", false);
  EXPECT_FALSE(backend.simulate_close("main"));
  native->apply("set_closable", true);
  observer.allow_close = true;
  EXPECT_TRUE(backend.simulate_close("main"));
  // Three attempts but only two requests: while closing is disabled the observer is not even
  // asked.
  EXPECT_EQ(observer.events,
            (std::vector<std::string>{"close-requested", "close-requested", "destroyed"}));
  EXPECT_TRUE(backend.window_labels().empty());
  // The window is gone from the backend as soon as it closes, although the test still holds its
  // handle.
  EXPECT_EQ(backend.window("main"), nullptr);
  native.reset();
  // Counts the windows ever created, so closing one does not lower it.
  EXPECT_EQ(backend.windows_created(), 1u);
}

TEST(HeadlessWebview, RecordsScriptsFromAnyThreadAndFillsItsWindow) {
  HeadlessBackend backend;
  RecordingObserver observer;
  NoRequests requests;
  auto native = backend.create_window(main_window_definition(), observer);
  WebviewSetup setup;
  setup.label = "main";
  setup.window_label = "main";
  setup.start_url = "https://app.tsy.io/";
  setup.scripts = {{"window.a = 1", true}};
  auto view = backend.create_webview(*native, setup, requests);
  std::thread other([&] { view->eval("from another thread"); });
  // Joining before the next `eval` fixes the order of the two scripts, which the comparison below
  // relies on.
  other.join();
  view->eval("second");
  EXPECT_EQ(backend.scripts("main"), (std::vector<std::string>{"from another thread", "second"}));
  // Scripts from the setup are kept apart from those run with `eval`, so neither list contains the
  // other's entries.
  EXPECT_EQ(backend.webview("main")->document_scripts().size(), 1u);
  EXPECT_EQ(view->url(), "https://app.tsy.io/");
  EXPECT_EQ(view->size(), (PhysicalSize{1440, 900}));
  backend.simulate_resize("main", {1000, 700});
  EXPECT_EQ(view->size(), (PhysicalSize{1000, 700}));
  view.reset();
  EXPECT_EQ(backend.webview("main"), nullptr);
  // The record of scripts outlives the web view, so a test can still read it after the view is
  // destroyed.
  EXPECT_EQ(backend.scripts("main").size(), 2u);
}

TEST(HeadlessWebview, WithoutWebViewsCreationFailsWithAClearText) {
  HeadlessOptions options;
  options.webviews = false;
  HeadlessBackend backend(options);
  RecordingObserver observer;
  NoRequests requests;
  // Windows can still be created with web views switched off; only the web view itself is refused.
  auto native = backend.create_window(main_window_definition(), observer);
  WebviewSetup setup;
  setup.label = "main";
  try {
    backend.create_webview(*native, setup, requests);
    FAIL() << "a web view was created";
  } catch (const std::runtime_error& e) {
    // `rfind` with position 0 can match only at the start, so this checks the beginning of the
    // text and leaves the rest free.
    EXPECT_EQ(std::string(e.what()).rfind("no web view platform in this build", 0), 0u);
  }
}

TEST(HeadlessLoop, RunsReadyThenPostedTasksUntilExit) {
  HeadlessBackend backend;
  std::vector<std::string> order;
  // Posted before the loop runs, so it has to wait in the queue; the expected order shows that the
  // ready callback still comes first.
  backend.post([&] { order.push_back("posted before run"); });
  const int status = backend.run([&] {
    order.push_back("ready");
    // The thread is joined inside the ready callback, so its task is queued behind the earlier one
    // before any task runs. That makes the order certain.
    std::thread([&] {
      backend.post([&] {
        order.push_back("from a thread");
        // Ends the loop, and `run` then returns this status.
        backend.exit(7);
      });
    }).join();
  });
  EXPECT_EQ(status, 7);
  EXPECT_EQ(order, (std::vector<std::string>{"ready", "posted before run", "from a thread"}));
  EXPECT_EQ(backend.exit_status(), 7);
}

TEST(HeadlessLoop, AnExceptionFromReadyPropagates) {
  HeadlessBackend backend;
  // The error must reach the caller of `run`, not be swallowed by the loop, since nothing here
  // would ever call `exit`.
  EXPECT_THROW(backend.run([] { throw std::runtime_error("no windows"); }), std::runtime_error);
}

}  // namespace
}  // namespace tessary::host
