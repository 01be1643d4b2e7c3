#include <gtest/gtest.h>

#include "host/win32/policy/dpi.hpp"
#include "host/win32/policy/icon_convert.hpp"
#include "host/win32/policy/missing_runtime.hpp"
#include "host/win32/policy/tracking_size.hpp"
#include "host/win32/policy/win_theme.hpp"

namespace tessary::host {
namespace {

struct FakeTheme : ThemeSystem {
  std::optional<std::uint32_t> light;
  std::optional<bool> ordinal132;
  bool high_contrast = false;
  std::optional<std::uint32_t> apps_use_light_theme() const override { return light; }
  std::optional<bool> should_apps_use_dark_mode() const override { return ordinal132; }
  bool high_contrast_on() const override { return high_contrast; }
};

TEST(WinTheme, Decision) {
  const OsVersion win11{10, 0, 22631};
  struct Case {
    OsVersion os;
    std::optional<Theme> forced;
    std::optional<std::uint32_t> light;
    std::optional<bool> ordinal132;
    bool high_contrast;
    Theme expected;
  };
  for (const Case& c : std::vector<Case>{
           {win11, std::nullopt, 0u, std::nullopt, false, Theme::Dark},
           {win11, std::nullopt, 1u, true, false, Theme::Light},
           {win11, std::nullopt, 7u, std::nullopt, false, Theme::Light},
           {win11, std::nullopt, std::nullopt, true, false, Theme::Dark},
           {win11, std::nullopt, std::nullopt, false, false, Theme::Light},
           {win11, std::nullopt, std::nullopt, std::nullopt, false, Theme::Light},
           {win11, std::nullopt, 0u, std::nullopt, true, Theme::Light},
           {win11, Theme::Dark, 1u, std::nullopt, false, Theme::Dark},
           {win11, Theme::Dark, 1u, std::nullopt, true, Theme::Light},
           {win11, Theme::Light, 0u, std::nullopt, false, Theme::Light},
           {{10, 0, 17134}, std::nullopt, 0u, true, false, Theme::Light},
           {{10, 0, 17134}, Theme::Dark, 0u, true, false, Theme::Light},
           {{6, 3, 9600}, std::nullopt, 0u, true, false, Theme::Light},
           {{10, 0, 17763}, std::nullopt, 0u, std::nullopt, false, Theme::Dark},
       }) {
    FakeTheme system;
    system.light = c.light;
    system.ordinal132 = c.ordinal132;
    system.high_contrast = c.high_contrast;
    EXPECT_EQ(decide_window_theme(c.os, c.forced, system), c.expected)
        << c.os.build << " light=" << c.light.value_or(99) << " hc=" << c.high_contrast;
  }
}

// A theme ordinal counts only when the module exports it without a name: a named function under
// the same number is another function (with other arguments).
TEST(WinTheme, OrdinalOnlyExports) {
  // Base 1, 140 functions; the named exports are the functions at indexes 0, 103 and 99.
  const std::vector<std::uint16_t> named{0, 103, 99};
  struct Case {
    std::uint32_t ordinal;
    bool expected;
  };
  for (const Case& c : std::vector<Case>{
           {132, true},   // index 131: no name
           {104, false},  // index 103: named
           {1, false},    // index 0: named
           {140, true},   // the last function
           {141, false},  // past the table
           {0, false},    // below the base
       }) {
    EXPECT_EQ(exported_by_ordinal_only(c.ordinal, 1, 140, named), c.expected) << c.ordinal;
  }
  // A module with fewer functions than the ordinal (as one whose table ends at 109).
  EXPECT_FALSE(exported_by_ordinal_only(132, 1, 109, {}));
}

TEST(WinTheme, BuildThresholds) {
  EXPECT_EQ(dark_title_bar_attribute({10, 0, 17762}), std::nullopt);
  EXPECT_EQ(dark_title_bar_attribute({10, 0, 17763}), 19u);
  EXPECT_EQ(dark_title_bar_attribute({10, 0, 18985}), 19u);
  EXPECT_EQ(dark_title_bar_attribute({10, 0, 18986}), 20u);
  EXPECT_EQ(app_dark_mode_call({10, 0, 17762}), AppDarkModeCall::None);
  EXPECT_EQ(app_dark_mode_call({10, 0, 18361}), AppDarkModeCall::AllowDarkModeForApp);
  EXPECT_EQ(app_dark_mode_call({10, 0, 18362}), AppDarkModeCall::SetPreferredAppModeAllowDark);
}

TEST(WinDpi, AwarenessChain) {
  std::vector<std::string> calls;
  DpiAwarenessFunctions f;
  f.set_process_dpi_awareness_context = [&](DpiAwarenessContext c) {
    calls.push_back(c == DpiAwarenessContext::PerMonitorV2 ? "v2" : "v1");
    return c == DpiAwarenessContext::PerMonitor;
  };
  f.set_process_dpi_awareness_per_monitor = [&] {
    calls.push_back("shcore");
    return true;
  };
  f.set_process_dpi_aware = [&] {
    calls.push_back("aware");
    return true;
  };
  EXPECT_EQ(declare_dpi_awareness(f), DpiAwarenessResult::PerMonitor);
  EXPECT_EQ(calls, (std::vector<std::string>{"v2", "v1"}));  // no fallback once the function exists

  calls.clear();
  f.set_process_dpi_awareness_context = nullptr;
  EXPECT_EQ(declare_dpi_awareness(f), DpiAwarenessResult::ProcessPerMonitor);
  f.set_process_dpi_awareness_per_monitor = nullptr;
  EXPECT_EQ(declare_dpi_awareness(f), DpiAwarenessResult::SystemAware);
  EXPECT_EQ(calls, (std::vector<std::string>{"shcore", "aware"}));
  EXPECT_EQ(declare_dpi_awareness({}), DpiAwarenessResult::Unaware);
}

TEST(WinDpi, WindowDpiFallbackChain) {
  WindowDpiFunctions f;
  f.logical_pixels_x = [] { return 120; };
  f.process_dpi_aware = [] { return true; };
  EXPECT_EQ(window_dpi(f), 120u);
  f.process_dpi_aware = [] { return false; };
  EXPECT_EQ(window_dpi(f), 96u);
  f.dpi_for_monitor = [] { return std::optional<std::uint32_t>(144); };
  EXPECT_EQ(window_dpi(f), 144u);
  f.dpi_for_monitor = [] { return std::optional<std::uint32_t>(); };
  EXPECT_EQ(window_dpi(f), 96u);
  f.dpi_for_window = [] { return 0u; };
  EXPECT_EQ(window_dpi(f), 96u);
  f.dpi_for_window = [] { return 192u; };
  EXPECT_EQ(window_dpi(f), 192u);
  EXPECT_EQ(window_dpi({}), 96u);
}

TEST(WinDpi, LogicalToPhysical) {
  EXPECT_EQ(physical_size(1440, 900, scale_factor(144)), (PhysicalSize{2160, 1350}));
  EXPECT_EQ(physical_size(1440, 900, scale_factor(96)), (PhysicalSize{1440, 900}));
  EXPECT_EQ(physical_size(801, 601, 1.25), (PhysicalSize{1001, 751}));  // 1001.25, 751.25
  EXPECT_EQ(physical_size(-5, 0.4, 1.0), (PhysicalSize{0, 0}));
  EXPECT_EQ(physical_size(1e300, 1, 1.0).width, 0xFFFFFFFFu);
  EXPECT_DOUBLE_EQ(logical_pixels(2160, 1.5), 1440);
}

// A scale change keeps the logical client size: each step starts from the DPI the window was laid
// out for, not from the DPI the system reports after the change.
TEST(WinDpi, ScaleChangesKeepTheLogicalSize) {
  struct Step {
    std::uint32_t dpi;
    PhysicalSize expected;
  };
  struct Case {
    std::uint32_t start_dpi;
    PhysicalSize start;
    std::vector<Step> steps;
  };
  for (const Case& c : std::vector<Case>{
           // 1440 x 900 logical at 150 % moved to 100 %.
           {144, {2160, 1350}, {{96, {1440, 900}}}},
           // 1440 x 900 logical at 100 % moved to 150 %.
           {96, {1440, 900}, {{144, {2160, 1350}}}},
           // 100 % -> 125 % -> 100 %.
           {96, {1440, 900}, {{120, {1800, 1125}}, {96, {1440, 900}}}},
           // Odd sizes round to the nearest pixel and come back unchanged.
           {96, {1001, 641}, {{120, {1251, 801}}, {96, {1001, 641}}}},
           // A reported DPI of 0 counts as 96.
           {192, {2880, 1800}, {{0, {1440, 900}}}},
       }) {
    WindowDpi dpi(c.start_dpi);
    PhysicalSize client = c.start;
    for (const Step& step : c.steps) {
      client = dpi.change(step.dpi, client);
      EXPECT_EQ(client, step.expected) << c.start_dpi << " -> " << step.dpi;
      EXPECT_EQ(dpi.dpi(), step.dpi == 0 ? 96u : step.dpi);
    }
  }
}

// After a scale change the window is sized from the frame the metrics predict; when the frame it
// really has is another, the outer size is corrected by what the client area missed.
TEST(WinDpi, OuterSizeForTheWantedClientSize) {
  struct Case {
    PhysicalSize wanted, outer, client, expected;
  };
  for (const Case& c : std::vector<Case>{
           // The frame was as predicted: nothing changes.
           {{1500, 990}, {1516, 1029}, {1500, 990}, {1516, 1029}},
           // A thinner frame than predicted left the client area too big.
           {{1500, 990}, {1512, 1021}, {1502, 1001}, {1510, 1010}},
           // A thicker one left it too small.
           {{2160, 1350}, {2172, 1377}, {2150, 1330}, {2182, 1397}},
           // A client area bigger than its window (a broken report) gives no negative size.
           {{10, 10}, {20, 20}, {100, 100}, {0, 0}},
       }) {
    EXPECT_EQ(outer_for_client(c.wanted, c.outer, c.client), c.expected)
        << c.client.width << "x" << c.client.height;
  }
}

TEST(WinTrackingSize, MinimumClientPlusFrame) {
  const FrameInsets frame{8, 31, 8, 8};
  auto limits = tracking_limits(960, 640, std::nullopt, std::nullopt, 1.5, frame);
  ASSERT_TRUE(limits.min);
  EXPECT_EQ(limits.min->width, 1440 + 16);
  EXPECT_EQ(limits.min->height, 960 + 39);
  EXPECT_FALSE(limits.max);

  limits = tracking_limits(std::nullopt, 300, 1000, std::nullopt, 1.0, frame);
  EXPECT_EQ(limits.min->width, 0);
  EXPECT_EQ(limits.min->height, 339);
  EXPECT_EQ(limits.max->width, 1016);
  EXPECT_EQ(limits.max->height, std::numeric_limits<std::int32_t>::max());
}

TEST(WinIcon, RgbaToBgraWithAlphaPlusOneMask) {
  IconImage image{2, 1, {10, 20, 30, 0, 1, 2, 3, 255}};
  auto bits = to_system_icon_bits(image);
  EXPECT_EQ(bits.bgra, (std::vector<std::uint8_t>{30, 20, 10, 0, 3, 2, 1, 255}));
  EXPECT_EQ(bits.mask, (std::vector<std::uint8_t>{1, 0}));
  EXPECT_THROW(to_system_icon_bits(IconImage{2, 2, {1, 2, 3, 4}}), std::invalid_argument);
  EXPECT_THROW(to_system_icon_bits(IconImage{0, 0, {}}), std::invalid_argument);
}

TEST(WinMissingRuntime, MessageHasThreeParagraphsAndOneMatchingLink) {
  const std::string text(kMissingRuntimeMessage);
  const auto first = text.find("\n\n");
  const auto second = text.find("\n\n", first + 2);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(text.find("\n\n", second + 2), std::string::npos);
  EXPECT_EQ(text.substr(0, first), "Could not find the WebView2 Runtime.");
  EXPECT_EQ(text.substr(second + 2),
            "You may have it installed on another user account, but it is not available for "
            "this one.");
  const std::string url(kRuntimeDownloadUrl);
  EXPECT_EQ(
      text.substr(first + 2, second - first - 2),
      "Make sure it is installed or download it from <A href=\"" + url + "\">" + url + "</A>");
}

}  // namespace
}  // namespace tessary::host
