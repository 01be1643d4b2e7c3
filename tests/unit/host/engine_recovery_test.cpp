/*
 * Checks what the host does after a web engine failure, then the log line and the page that tell
 * of it. Failures go into an `EngineRecovery` with a time stamp, and the action that comes back
 * depends on the failures before it: crashes are recovered at once, hangs only after a grace
 * period, and too many recoveries in a minute lead to the failure page. Times are passed in by the
 * caller, so no test has to wait.
 */
#include "host/engine_recovery.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "host/recovery_page.hpp"

namespace tessary::host {
namespace {

using A = RecoveryAction;
using F = EngineFailure;
using Clock = EngineRecovery::Clock;
using std::chrono::seconds;

// One failure and the action it must give. Steps of a case build on each other, so their order and
// times matter.
struct Step {
  int at;  // seconds since the start
  F failure;
  A expected;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(EngineRecovery, EachKindAndHistoryGivesItsAction) {
  // Two bounds are tested at their edges. A recovery exactly 60 s old no longer counts: at 60 the
  // one from 0 has dropped out, while at 89 those from 30, 59 and 60 are all still inside, so the
  // page is shown. A hang must have lasted the full 10 s since its first report: after the crash
  // at 8, the count starts anew at 12, so 21 is too early and 22 is enough.
  const Case cases[] = {
      {"a renderer crash reloads", {{0, F::renderer_exited, A::reload}}},
      {"a browser exit recreates", {{0, F::browser_process_exited, A::recreate}}},
      {"helpers are the engine's own business",
       {{0, F::helper_exited, A::none},
        {1, F::helper_exited, A::none},
        {2, F::helper_exited, A::none},
        {3, F::helper_exited, A::none},
        {4, F::renderer_exited, A::reload}}},
      {"three recoveries within a minute, the fourth shows the page",
       {{0, F::renderer_exited, A::reload},
        {10, F::renderer_exited, A::reload},
        {20, F::browser_process_exited, A::recreate},
        {30, F::renderer_exited, A::show_failure_page}}},
      {"once given up, every later failure keeps the page",
       {{0, F::renderer_exited, A::reload},
        {1, F::renderer_exited, A::reload},
        {2, F::renderer_exited, A::reload},
        {3, F::renderer_exited, A::show_failure_page},
        {200, F::renderer_exited, A::show_failure_page},
        {300, F::helper_exited, A::none}}},
      {"recoveries older than a minute do not count",
       {{0, F::renderer_exited, A::reload},
        {30, F::renderer_exited, A::reload},
        {59, F::renderer_exited, A::reload},
        {60, F::renderer_exited, A::reload},
        {89, F::renderer_exited, A::show_failure_page}}},
      {"a busy page is left alone for the grace period",
       {{0, F::renderer_unresponsive, A::none},
        {5, F::renderer_unresponsive, A::none},
        {9, F::renderer_unresponsive, A::none},
        {10, F::renderer_unresponsive, A::end_renderer_and_reload},
        // The grace starts over after a recovery.
        {15, F::renderer_unresponsive, A::none},
        {20, F::renderer_unresponsive, A::none},
        {25, F::renderer_unresponsive, A::end_renderer_and_reload}}},
      {"a crash during a hang ends the hang's count",
       {{0, F::renderer_unresponsive, A::none},
        {8, F::renderer_exited, A::reload},
        {12, F::renderer_unresponsive, A::none},
        {21, F::renderer_unresponsive, A::none},
        {22, F::renderer_unresponsive, A::end_renderer_and_reload}}},
      {"a hang past the bound shows the page",
       {{0, F::renderer_exited, A::reload},
        {1, F::renderer_exited, A::reload},
        {2, F::renderer_exited, A::reload},
        {3, F::renderer_unresponsive, A::none},
        {13, F::renderer_unresponsive, A::show_failure_page}}},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh object, because the history and the state of having given up live in
    // it.
    EngineRecovery recovery;
    const auto start = Clock::time_point{} + seconds(1000);
    for (const auto& step : c.steps) {
      EXPECT_EQ(recovery.on_failure(step.failure, start + seconds(step.at)), step.expected)
          << c.name << ", at " << step.at << " s: " << failure_name(step.failure);
    }
  }
}

TEST(EngineRecovery, AnswerRestartsTheGraceAndRetryClearsTheHistory) {
  EngineRecovery recovery;
  const auto t = Clock::time_point{} + seconds(1000);
  EXPECT_EQ(recovery.on_failure(F::renderer_unresponsive, t), A::none);
  recovery.on_responsive();
  // The answer ended the first hang, so the grace starts here at 8 s. Without that reset the
  // report at 12 s would already be past 10 s; instead the action comes at 18 s.
  EXPECT_EQ(recovery.on_failure(F::renderer_unresponsive, t + seconds(8)), A::none);
  EXPECT_EQ(recovery.on_failure(F::renderer_unresponsive, t + seconds(12)), A::none);
  EXPECT_EQ(recovery.on_failure(F::renderer_unresponsive, t + seconds(18)),
            A::end_renderer_and_reload);

  // With the hang's recovery at 18 s these two make three, so the crash at 19 s is the fourth
  // within a minute and brings up the page.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(recovery.on_failure(F::renderer_exited, t), A::reload);
  EXPECT_EQ(recovery.on_failure(F::renderer_exited, t + seconds(19)), A::show_failure_page);
  EXPECT_TRUE(recovery.showing_failure_page());
  recovery.on_retry();
  EXPECT_FALSE(recovery.showing_failure_page());
  // Only a second after the page was shown, a reload is possible again. If the retry hid the page
  // but kept the history, this would be refused.
  EXPECT_EQ(recovery.on_failure(F::renderer_exited, t + seconds(20)), A::reload);
}

TEST(EngineRecovery, FailuresDuringShutdownChangeNothing) {
  EngineRecovery recovery;
  const auto t = Clock::time_point{} + seconds(1000);
  recovery.on_shutdown();
  for (F failure : {F::browser_process_exited, F::renderer_exited, F::renderer_unresponsive,
                    F::helper_exited}) {
    EXPECT_EQ(recovery.on_failure(failure, t), A::none) << failure_name(failure);
    // The second report comes 30 s after the first, well past the hang's grace, so a hang would be
    // acted on here if shutdown did not prevent it.
    EXPECT_EQ(recovery.on_failure(failure, t + seconds(30)), A::none) << failure_name(failure);
  }
}

TEST(EngineRecovery, OneLinePerFailure) {
  EXPECT_EQ(failure_log_line("main", "renderer exited", "crashed", 139),
            "tessary: web view main: engine failure: renderer exited (reason: crashed, exit code "
            "139)");
  // A negative exit code is printed as 32-bit hexadecimal, the usual form for Windows status
  // codes: 4294967296 - 1073741819 = 3221225477, which is 0xC0000005. An empty reason and a
  // missing code both read as unknown.
  EXPECT_EQ(failure_log_line("main", "renderer exited", "crashed", -1073741819),
            "tessary: web view main: engine failure: renderer exited (reason: crashed, exit code "
            "0xC0000005)");
  EXPECT_EQ(failure_log_line("w", "renderer unresponsive", "", std::nullopt),
            "tessary: web view w: engine failure: renderer unresponsive (reason: unknown, exit "
            "code unknown)");
}

TEST(RecoveryPage, SaysWhatHappenedEscapesEveryValueAndOffersRetry) {
  const std::string html = render_recovery_page(
      {"Tessary <b>", F::renderer_exited, "signal \"9\" & <x>", "https://a.test/?q=\"><script>"});
  EXPECT_NE(html.find("data-shell-engine-failure=\"renderer-exited\""), std::string::npos);
  EXPECT_NE(html.find(std::string(failure_words(F::renderer_exited))), std::string::npos);
  EXPECT_NE(html.find("Tessary &lt;b&gt;"), std::string::npos);
  EXPECT_NE(html.find("signal &quot;9&quot; &amp; &lt;x&gt;"), std::string::npos);
  // The address sits inside a quoted attribute, so an unescaped quote would end the attribute and
  // let the rest become markup.
  EXPECT_NE(html.find("data-address=\"https://a.test/?q=&quot;&gt;&lt;script&gt;\""),
            std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  // No braces may remain, which shows that every placeholder in the template was filled.
  EXPECT_EQ(html.find("{{"), std::string::npos);
  EXPECT_NE(html.find("id=\"retry\""), std::string::npos);
  // The style shared with the load error page, light and dark.
  EXPECT_NE(html.find("<style>\n/* The look of the shell's own pages"), std::string::npos);
  EXPECT_NE(html.find("prefers-color-scheme: dark"), std::string::npos);
  // A value that looks like a placeholder stays text.
  const std::string nested = render_recovery_page({"{{detail}}", F::helper_exited, "x", ""});
  // Filling the page in repeated passes would expand this text as well, so inserted values must
  // not be scanned again.
  EXPECT_NE(nested.find("{{detail}}"), std::string::npos);
}

}  // namespace
}  // namespace tessary::host
