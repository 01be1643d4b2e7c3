#include <gtest/gtest.h>

#include "host/pipe/simulated_window.hpp"

namespace tessary::host {
namespace {

// The simulated desktop; windows open on its first (primary) monitor.
std::vector<Monitor> desktop() {
  return simulated_monitors();
}

TEST(PipeSimulatedWindow, MainWindowOpensCentredInTheWorkAreaWithItsFrame) {
  SimulatedWindow window(main_window_definition(), desktop());
  const WindowState& s = window.state();
  EXPECT_EQ(s.inner_size, (PhysicalSize{1440, 900}));
  EXPECT_EQ(s.outer_size, (PhysicalSize{1456, 939}));
  EXPECT_EQ(s.outer_position, (PhysicalPosition{232, 50}));
  EXPECT_EQ(s.inner_position, (PhysicalPosition{240, 81}));
  EXPECT_EQ(s.title, "Tessary");
  EXPECT_TRUE(s.focused);
}

TEST(PipeSimulatedWindow, UserResizeKeepsTheMinimumAndReportsOnlyChanges) {
  SimulatedWindow window(main_window_definition(), desktop());
  auto changes = window.resize({100, 2000});
  ASSERT_TRUE(changes.resized);
  EXPECT_EQ(*changes.resized, (PhysicalSize{960, 2000}));
  EXPECT_FALSE(changes.moved);
  EXPECT_FALSE(window.resize({960, 2000}).resized);
}

TEST(PipeSimulatedWindow, ScaleChangeKeepsTheLogicalClientSize) {
  SimulatedWindow window(main_window_definition(), desktop());
  auto changes = window.set_scale(1.5);
  ASSERT_TRUE(changes.scale && changes.resized);
  EXPECT_EQ(*changes.resized, (PhysicalSize{2160, 1350}));
  // The minimum is logical too: 960 x 640 at 1.5.
  EXPECT_EQ(*window.resize({10, 10}).resized, (PhysicalSize{1440, 960}));
  window.resize({2160, 1350});
  EXPECT_EQ(*window.set_scale(1.0).resized, (PhysicalSize{1440, 900}));
  EXPECT_FALSE(window.set_scale(0).scale);
}

TEST(PipeSimulatedWindow, MovingOntoAnotherMonitorTakesItsScale) {
  SimulatedWindow window(main_window_definition(), desktop());
  auto changes = window.move({2200, 100});  // the second monitor, at 1.5
  ASSERT_TRUE(changes.moved && changes.scale && changes.resized);
  EXPECT_EQ(*changes.scale, 1.5);
  EXPECT_EQ(*changes.resized, (PhysicalSize{2160, 1350}));
  EXPECT_FALSE(window.move({2300, 100}).scale);  // same monitor
  EXPECT_EQ(*window.move({0, 0}).resized, (PhysicalSize{1440, 900}));
}

TEST(PipeSimulatedWindow, SizeValuesInEveryForm) {
  WindowDefinition definition;  // no limits
  SimulatedWindow window(definition, desktop());
  window.set_scale(2.0);
  struct Case {
    Json value;
    PhysicalSize expected;
  };
  const Case cases[] = {
      {{{"Physical", {{"width", 300}, {"height", 200}}}}, {300, 200}},
      {{{"Logical", {{"width", 300}, {"height", 200}}}}, {600, 400}},
      {{{"type", "Logical"}, {"width", 10.4}, {"height", 20}}, {21, 40}},
      {{{"width", 7}, {"height", 9}}, {7, 9}},
  };
  for (const auto& c : cases) {
    window.apply("set_size", c.value);
    EXPECT_EQ(window.state().inner_size, c.expected) << c.value.dump();
  }
  for (const Json& bad :
       {Json("big"), Json{{"width", 1}}, Json{{"type", "Other"}, {"width", 1}, {"height", 1}}}) {
    EXPECT_FALSE(window.apply("set_size", bad).resized) << bad.dump();
  }
}

TEST(PipeSimulatedWindow, MaximizeFillsTheWorkAreaAndRestores) {
  SimulatedWindow window(main_window_definition(), desktop());
  const WindowState before = window.state();
  auto changes = window.apply("maximize", nullptr);
  EXPECT_TRUE(window.state().maximized);
  EXPECT_EQ(window.state().outer_size, (PhysicalSize{1920, 1040}));
  EXPECT_TRUE(changes.resized && changes.moved);
  window.apply("toggle_maximize", nullptr);
  EXPECT_FALSE(window.state().maximized);
  EXPECT_EQ(window.state().inner_size, before.inner_size);
  EXPECT_EQ(window.state().outer_position, before.outer_position);
}

TEST(PipeSimulatedWindow, ThemeFollowsTheSystemUnlessForced) {
  SimulatedWindow window(main_window_definition(), desktop());
  EXPECT_EQ(window.set_theme(Theme::Dark).theme, Theme::Dark);
  EXPECT_FALSE(window.set_theme(Theme::Dark).theme);  // no change, no report
  EXPECT_EQ(window.apply("set_theme", "light").theme, Theme::Light);
  EXPECT_FALSE(window.set_theme(Theme::Dark).theme);  // forced: the system does not decide
  EXPECT_EQ(window.apply("set_theme", nullptr).theme, Theme::Dark);
}

}  // namespace
}  // namespace tessary::host
