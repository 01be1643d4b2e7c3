// The runtime's process-failure reports as the recovery policy and the log line read them.
#include <gtest/gtest.h>

#include "host/win32/policy/webview2_failure.hpp"

namespace tessary::host {
namespace {

TEST(ProcessFailureKind, EveryKindReadsAsTheFailureItIs) {
  struct Case {
    int kind;
    EngineFailure failure;
    std::string_view name;
  };
  const Case cases[] = {
      {0, EngineFailure::browser_process_exited, "browser process exited"},
      {1, EngineFailure::renderer_exited, "renderer exited"},
      {2, EngineFailure::renderer_unresponsive, "renderer unresponsive"},
      // A subframe's renderer and the helpers are restarted by the runtime itself.
      {3, EngineFailure::helper_exited, "frame renderer exited"},
      {4, EngineFailure::helper_exited, "utility process exited"},
      {5, EngineFailure::helper_exited, "sandbox helper process exited"},
      {6, EngineFailure::helper_exited, "GPU process exited"},
      {7, EngineFailure::helper_exited, "plug-in process exited"},
      {8, EngineFailure::helper_exited, "plug-in broker process exited"},
      {9, EngineFailure::helper_exited, "unknown process exited"},
      // Numbers a later runtime may add, or garbage: never a page's own process.
      {10, EngineFailure::helper_exited, "unknown process exited"},
      {-1, EngineFailure::helper_exited, "unknown process exited"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine_failure_of_kind(c.kind), c.failure) << c.kind;
    EXPECT_EQ(process_failed_kind_name(c.kind), c.name) << c.kind;
  }
}

TEST(ProcessFailureReason, KnownReasonsHaveWordsAndOthersNone) {
  EXPECT_EQ(process_failed_reason_name(0), "unexpected");
  EXPECT_EQ(process_failed_reason_name(1), "unresponsive");
  EXPECT_EQ(process_failed_reason_name(2), "terminated");
  EXPECT_EQ(process_failed_reason_name(3), "crashed");
  EXPECT_EQ(process_failed_reason_name(4), "launch failed");
  EXPECT_EQ(process_failed_reason_name(5), "out of memory");
  EXPECT_EQ(process_failed_reason_name(6), "profile deleted");
  EXPECT_EQ(process_failed_reason_name(7), "");
  EXPECT_EQ(process_failed_reason_name(-1), "");
}

TEST(EngineDocument, OnlyTheEnginesOwnDocumentsAreNotTheApplications) {
  // A rebuilt engine comes back to the last application address: these are never it.
  for (const char* address : {"", "about:blank", "about:srcdoc", "data:text/html,<p>x"}) {
    EXPECT_TRUE(is_engine_document(address)) << address;
  }
  for (const char* address :
       {"http://shell.localhost/", "https://app.example/about:blank", "file:///C:/data:x"}) {
    EXPECT_FALSE(is_engine_document(address)) << address;
  }
}

TEST(UnresponsiveEpisodes, RepeatedReportsContinueAndASilenceOrSignOfLifeStartsOver) {
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  UnresponsiveEpisodes episodes;
  EXPECT_FALSE(episodes.continues(t0));
  EXPECT_TRUE(episodes.continues(t0 + 5s));
  EXPECT_TRUE(episodes.continues(t0 + 10s));
  // The runtime repeats the report every few seconds; a long silence means it answered.
  EXPECT_FALSE(episodes.continues(t0 + 10s + UnresponsiveEpisodes::kSilence + 1s));
  EXPECT_TRUE(episodes.continues(t0 + 30s));
  episodes.reset();
  EXPECT_FALSE(episodes.continues(t0 + 31s));
}

TEST(UnresponsiveEpisodes, AHangReportedEveryFewSecondsIsEndedOnceTheGraceIsOver) {
  using namespace std::chrono_literals;
  using Clock = UnresponsiveEpisodes::Clock;
  // Report intervals the runtime may use for one hang: its example of 15 s, and repeats that
  // come a little late (measured when the event was raised, the loop may add more).
  const Clock::duration intervals[] = {1s, 5s, 15s, 15s + 250ms, 16s, 20s, 29s};
  for (const Clock::duration interval : intervals) {
    const auto name = std::chrono::duration_cast<std::chrono::milliseconds>(interval).count();
    EngineRecovery recovery;
    UnresponsiveEpisodes episodes;
    const auto t0 = Clock::time_point{} + 1h;
    RecoveryAction action = RecoveryAction::none;
    Clock::time_point at = t0;
    for (int report = 0; report < 20 && action == RecoveryAction::none; ++report) {
      at = t0 + report * interval;
      action = weigh_process_failure(recovery, episodes, EngineFailure::renderer_unresponsive, at);
    }
    EXPECT_EQ(action, RecoveryAction::end_renderer_and_reload) << name << " ms apart";
    // Not before the grace, and at the first report after it.
    EXPECT_GE(at - t0, EngineRecovery::kUnresponsiveGrace) << name << " ms apart";
    EXPECT_LT(at - t0 - interval, EngineRecovery::kUnresponsiveGrace) << name << " ms apart";
  }
}

TEST(UnresponsiveEpisodes, ReportsFurtherApartThanALateRepeatAreSeparateHangs) {
  using namespace std::chrono_literals;
  using Clock = UnresponsiveEpisodes::Clock;
  EngineRecovery recovery;
  UnresponsiveEpisodes episodes;
  const auto t0 = Clock::time_point{} + 1h;
  const auto gap = UnresponsiveEpisodes::kSilence + 1s;
  for (int report = 0; report < 5; ++report) {
    EXPECT_EQ(weigh_process_failure(recovery, episodes, EngineFailure::renderer_unresponsive,
                                    t0 + report * gap),
              RecoveryAction::none)
        << report;
  }
  // Other failures pass through to the recovery policy as they are.
  EXPECT_EQ(weigh_process_failure(recovery, episodes, EngineFailure::renderer_exited, t0 + 5 * gap),
            RecoveryAction::reload);
}

TEST(ControllerCreation, AFailureIsTriedOnceMoreUnlessNoNewAttemptCanHelp) {
  struct Case {
    std::int32_t result;
    int retries;
    bool retry;
  };
  const Case cases[] = {
      {static_cast<std::int32_t>(0x80004005u), 0, true},   // E_FAIL
      {static_cast<std::int32_t>(0x80070005u), 0, true},   // E_ACCESSDENIED
      {static_cast<std::int32_t>(0x80004005u), 1, false},  // once only
      {kInvalidStateResult, 0, false},                     // other options on the profile folder
      {kAbortResult, 0, false},                            // the window went
      {0, 0, false},                                       // S_OK
  };
  for (const Case& c : cases) {
    EXPECT_EQ(retry_controller_creation(c.result, c.retries), c.retry)
        << std::hex << c.result << " after " << c.retries;
  }
}

}  // namespace
}  // namespace tessary::host
