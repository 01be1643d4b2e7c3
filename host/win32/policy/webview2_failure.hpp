// How the WebView2 runtime's process-failure reports read: the failure the recovery policy
// weighs, and the words of the log line. Numbers are the runtime's documented enum values.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/engine_recovery.hpp"

namespace tessary::host {

// ProcessFailed's kind (COREWEBVIEW2_PROCESS_FAILED_KIND). A number the runtime may add later
// is a helper of some kind: the page's own processes are all named.
EngineFailure engine_failure_of_kind(int kind);
std::string_view process_failed_kind_name(int kind);
// ProcessFailed's reason (COREWEBVIEW2_PROCESS_FAILED_REASON); empty when unknown.
std::string_view process_failed_reason_name(int reason);

// Whether an address is one of the engine's own documents (an empty page, a document made from
// a string such as the shell's failure page), not one of the application's.
bool is_engine_document(std::string_view address);

// Whether a failed controller creation is tried again, from a new environment (an update of the
// runtime can leave the old one unable to make controllers): once, and never after
// ERROR_INVALID_STATE (the profile folder's browser runs with other options, which no new
// attempt changes) nor E_ABORT (the window went while it was being made).
inline constexpr std::int32_t kInvalidStateResult = static_cast<std::int32_t>(0x8007139Fu);
inline constexpr std::int32_t kAbortResult = static_cast<std::int32_t>(0x80004004u);
bool retry_controller_creation(std::int32_t result, int retries_so_far);

// The runtime repeats "unresponsive" while a renderer stays so ("every few seconds", for example
// every 15 seconds) and has no report for its recovery. A report after a longer silence than a
// late repeat would leave starts a new episode: the renderer answered in between.
class UnresponsiveEpisodes {
 public:
  using Clock = std::chrono::steady_clock;
  // The runtime's example interval between two reports of one hang; the real one is not exact.
  static constexpr std::chrono::seconds kReportInterval{15};
  // Twice the interval, so that a repeat that comes late still continues the episode.
  static constexpr std::chrono::seconds kSilence = 2 * kReportInterval;
  // A report raised at `reported`; true when it continues the episode of the previous report.
  bool continues(Clock::time_point reported);
  // The page showed life (it called the shell, loaded, navigated): the episode is over.
  void reset() { last_.reset(); }

 private:
  std::optional<Clock::time_point> last_;
};

// What to do about one ProcessFailed report, timed when the runtime raised it (not when the loop
// got to it, which may be much later): an unresponsive report that starts a new episode starts
// the grace period over.
RecoveryAction weigh_process_failure(EngineRecovery& recovery, UnresponsiveEpisodes& episodes,
                                     EngineFailure failure,
                                     UnresponsiveEpisodes::Clock::time_point reported);

}  // namespace tessary::host
