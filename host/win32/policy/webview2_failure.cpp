/*
 * Translates the runtime's process-failure numbers into recovery failures and log words, and
 * decides on retries. weigh_process_failure ties the pieces together: it asks episodes whether an
 * unresponsive report belongs to the current hang, resets the recovery policy if not, and then
 * passes the failure on. Both objects belong to the caller and carry state from one report to the
 * next.
 */
#include "host/win32/policy/webview2_failure.hpp"

namespace tessary::host {

EngineFailure engine_failure_of_kind(int kind) {
  switch (kind) {
    case 0:
      return EngineFailure::browser_process_exited;
    case 1:
      return EngineFailure::renderer_exited;
    case 2:
      return EngineFailure::renderer_unresponsive;
    // Kind 3, a frame's renderer, lands here too, so it is weighed as a helper and not as
    // renderer_exited.
    default:
      return EngineFailure::helper_exited;
  }
}

std::string_view process_failed_kind_name(int kind) {
  switch (kind) {
    case 0:
      return "browser process exited";
    case 1:
      return "renderer exited";
    case 2:
      return "renderer unresponsive";
    case 3:
      return "frame renderer exited";
    case 4:
      return "utility process exited";
    case 5:
      return "sandbox helper process exited";
    case 6:
      return "GPU process exited";
    case 7:
      return "plug-in process exited";
    case 8:
      return "plug-in broker process exited";
    default:
      return "unknown process exited";
  }
}

std::string_view process_failed_reason_name(int reason) {
  switch (reason) {
    case 0:
      return "unexpected";
    case 1:
      return "unresponsive";
    case 2:
      return "terminated";
    case 3:
      return "crashed";
    case 4:
      return "launch failed";
    case 5:
      return "out of memory";
    case 6:
      return "profile deleted";
    default:
      return "";
  }
}

bool is_engine_document(std::string_view address) {
  return address.empty() || address.starts_with("about:") || address.starts_with("data:");
}

bool retry_controller_creation(std::int32_t result, int retries_so_far) {
  // A negative HRESULT means failure, so a successful result is not retried.
  return result < 0 && result != kInvalidStateResult && result != kAbortResult &&
         retries_so_far < 1;
}

bool UnresponsiveEpisodes::continues(Clock::time_point reported) {
  const bool same = last_ && reported - *last_ <= kSilence;
  // Updated on every report, so silence is measured from the previous one: reports at 0, 25 and 50
  // seconds form one episode although the last is past 30.
  last_ = reported;
  return same;
}

RecoveryAction weigh_process_failure(EngineRecovery& recovery, UnresponsiveEpisodes& episodes,
                                     EngineFailure failure,
                                     UnresponsiveEpisodes::Clock::time_point reported) {
  // The kind is tested first so that other failures do not touch the episode's time. on_responsive
  // must come before on_failure, or the new hang would be weighed against the old one's state.
  if (failure == EngineFailure::renderer_unresponsive && !episodes.continues(reported)) {
    recovery.on_responsive();
  }
  return recovery.on_failure(failure, reported);
}

}  // namespace tessary::host
