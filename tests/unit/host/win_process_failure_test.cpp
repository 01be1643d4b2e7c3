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

}  // namespace
}  // namespace tessary::host
