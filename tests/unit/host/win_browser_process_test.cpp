#include <gtest/gtest.h>

#include "host/win32/policy/browser_process_options.hpp"

namespace tessary::host {
namespace {

WindowDefinition named(std::string label) {
  WindowDefinition definition;
  definition.label = std::move(label);
  return definition;
}

// Each option that reaches the browser process keeps a differing window out, and the refusal
// names it; options that stay with the web view (the title, say) do not.
TEST(SharedBrowserProcess, RefusesAWindowWhoseProcessOptionsDiffer) {
  SharedBrowserProcess process;
  const WindowDefinition main = named("main");
  EXPECT_EQ(process.refusal("main", browser_process_options(main)), "");
  process.join(browser_process_options(main));

  struct Case {
    const char* what;
    void (*change)(WindowDefinition&);
    const char* named;  // in the refusal; null when the window may join
  };
  const Case cases[] = {
      {"title", [](WindowDefinition& d) { d.title = "other"; }, nullptr},
      {"arguments", [](WindowDefinition& d) { d.additional_browser_args = "--lang=de"; },
       "browser arguments"},
      {"proxy", [](WindowDefinition& d) { d.proxy_url = "http://proxy.example:8080"; },
       "browser arguments"},
      {"throttling",
       [](WindowDefinition& d) { d.background_throttling = BackgroundThrottling::Disabled; },
       "browser arguments"},
      {"suspend only",
       [](WindowDefinition& d) { d.background_throttling = BackgroundThrottling::Suspend; },
       nullptr},
      {"extensions", [](WindowDefinition& d) { d.browser_extensions_enabled = true; },
       "browserExtensionsEnabled"},
      {"scroll bars",
       [](WindowDefinition& d) { d.scroll_bar_style = ScrollBarStyle::FluentOverlay; },
       "scrollBarStyle"},
  };
  for (const Case& c : cases) {
    WindowDefinition second = named("second");
    c.change(second);
    const std::string refusal = process.refusal("second", browser_process_options(second));
    if (!c.named) {
      EXPECT_EQ(refusal, "") << c.what;
      continue;
    }
    EXPECT_TRUE(refusal.starts_with("window second was not created: "))
        << c.what << ": " << refusal;
    EXPECT_NE(refusal.find(c.named), std::string::npos) << c.what << ": " << refusal;
  }
}

// The process ends with its last web view; the next one starts it with its own options.
TEST(SharedBrowserProcess, TheLastWebViewToLeaveEndsIt) {
  SharedBrowserProcess process;
  WindowDefinition plain = named("a");
  WindowDefinition unthrottled = named("b");
  unthrottled.background_throttling = BackgroundThrottling::Disabled;
  process.join(browser_process_options(plain));
  process.join(browser_process_options(plain));
  process.leave();
  EXPECT_NE(process.refusal("b", browser_process_options(unthrottled)), "");
  process.leave();
  EXPECT_EQ(process.refusal("b", browser_process_options(unthrottled)), "");
}

}  // namespace
}  // namespace tessary::host
