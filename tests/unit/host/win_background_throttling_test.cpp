#include <gtest/gtest.h>

#include "host/win32/policy/background_throttling.hpp"
#include "host/win32/policy/switch_line.hpp"

namespace tessary::host {
namespace {

using Steps = std::vector<HiddenPageStep>;
constexpr auto Hide = HiddenPageStep::Hide;
constexpr auto Show = HiddenPageStep::Show;
constexpr auto Suspend = HiddenPageStep::Suspend;
constexpr auto Resume = HiddenPageStep::Resume;

const std::string kUnthrottled =
    "--disable-background-timer-throttling --disable-renderer-backgrounding"
    " --disable-backgrounding-occluded-windows";

TEST(BackgroundThrottlingSwitches, OnlyDisabledAddsThemOnceEach) {
  const std::string base = browser_switch_line(std::nullopt, std::nullopt);
  struct Case {
    std::optional<BackgroundThrottling> setting;
    std::string line;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {std::nullopt, base, base},
           {BackgroundThrottling::Throttle, base, base},
           {BackgroundThrottling::Suspend, base, base},
           {BackgroundThrottling::Disabled, base, base + " " + kUnthrottled},
           {BackgroundThrottling::Disabled, "", kUnthrottled},
           {BackgroundThrottling::Disabled, "--foo ", "--foo " + kUnthrottled},
           // Given by additionalBrowserArgs already, alone or with a value: kept as given.
           {BackgroundThrottling::Disabled,
            "--disable-renderer-backgrounding --disable-backgrounding-occluded-windows=1",
            "--disable-renderer-backgrounding --disable-backgrounding-occluded-windows=1"
            " --disable-background-timer-throttling"},
           {BackgroundThrottling::Disabled, kUnthrottled, kUnthrottled},
           // A longer switch that starts with the same text is another switch.
           {BackgroundThrottling::Disabled, "--disable-renderer-backgrounding-x",
            "--disable-renderer-backgrounding-x " + kUnthrottled},
       }) {
    EXPECT_EQ(with_throttling_switches(c.line, c.setting), c.expected) << c.line;
  }
}

// Minimize and restore, hide and show, for each setting.
TEST(HiddenPagePolicy, OnlySuspendActsOnTheWindow) {
  for (auto setting :
       {std::optional<BackgroundThrottling>{}, std::optional(BackgroundThrottling::Throttle),
        std::optional(BackgroundThrottling::Disabled)}) {
    HiddenPagePolicy policy(setting, true, false);
    EXPECT_EQ(policy.window_changed(true, false), Steps{});
    EXPECT_EQ(policy.window_changed(false, false), Steps{});
    EXPECT_EQ(policy.window_changed(false, true), Steps{});
    EXPECT_TRUE(policy.visible());
    EXPECT_EQ(policy.webview_shown(false), Steps{Hide});
    EXPECT_EQ(policy.suspend_finished(true), Steps{});
  }

  HiddenPagePolicy policy(BackgroundThrottling::Suspend, true, false);
  EXPECT_EQ(policy.window_changed(true, false), (Steps{Hide, Suspend}));
  EXPECT_FALSE(policy.visible());
  // Still away (hidden while minimized, then shown but still minimized): nothing more.
  EXPECT_EQ(policy.window_changed(true, true), Steps{});
  EXPECT_EQ(policy.window_changed(true, false), Steps{});
  EXPECT_EQ(policy.window_changed(false, false), (Steps{Show, Resume}));
  EXPECT_TRUE(policy.visible());
  // A resize while on screen changes nothing.
  EXPECT_EQ(policy.window_changed(false, false), Steps{});
  EXPECT_EQ(policy.window_changed(false, true), (Steps{Hide, Suspend}));
  EXPECT_EQ(policy.window_changed(false, false), (Steps{Show, Resume}));
}

TEST(HiddenPagePolicy, TheWebviewsOwnCommandsKeepTheirMeaning) {
  HiddenPagePolicy policy(BackgroundThrottling::Suspend, true, false);
  EXPECT_EQ(policy.webview_shown(false), Steps{Hide});
  // Hidden by its page, it is still suspended with its window, and stays hidden on return.
  EXPECT_EQ(policy.window_changed(true, false), Steps{Suspend});
  EXPECT_EQ(policy.window_changed(false, false), Steps{Resume});
  EXPECT_FALSE(policy.visible());

  // Shown by its page while the window is away: it waits for the window.
  EXPECT_EQ(policy.window_changed(false, true), Steps{Suspend});
  EXPECT_EQ(policy.webview_shown(true), Steps{});
  EXPECT_FALSE(policy.visible());
  EXPECT_EQ(policy.window_changed(false, false), (Steps{Show, Resume}));
  EXPECT_TRUE(policy.visible());

  // Hidden by its page while away: the return does not show it.
  EXPECT_EQ(policy.window_changed(true, false), (Steps{Hide, Suspend}));
  EXPECT_EQ(policy.webview_shown(false), Steps{});
  EXPECT_EQ(policy.window_changed(false, false), Steps{Resume});
  EXPECT_FALSE(policy.visible());
}

TEST(HiddenPagePolicy, ASuspensionThatEndsAfterTheReturnIsUndone) {
  HiddenPagePolicy policy(BackgroundThrottling::Suspend, true, false);
  EXPECT_EQ(policy.window_changed(true, false), (Steps{Hide, Suspend}));
  EXPECT_EQ(policy.suspend_finished(true), Steps{});
  EXPECT_EQ(policy.window_changed(false, false), (Steps{Show, Resume}));
  EXPECT_EQ(policy.suspend_finished(true), Steps{Resume});
  EXPECT_EQ(policy.suspend_finished(false), Steps{});
}

TEST(HiddenPagePolicy, AWindowThatStartsHiddenIsNotSuspendedUntilItLeavesAgain) {
  HiddenPagePolicy policy(BackgroundThrottling::Suspend, false, true);
  EXPECT_FALSE(policy.visible());
  EXPECT_EQ(policy.window_changed(false, false), Steps{Resume});
  EXPECT_EQ(policy.webview_shown(true), Steps{Show});
  EXPECT_EQ(policy.window_changed(true, false), (Steps{Hide, Suspend}));
}

}  // namespace
}  // namespace tessary::host
