/*
 * Turns engine failure reports into one recovery step and formats the text that logs them. A
 * report enters on_failure, which drops those that need no action and passes the others to
 * recover, where a sliding window of past recoveries decides between the proposed step and giving
 * up. Giving up is sticky: failed_ holds until on_retry clears it. No engine is touched and no
 * clock is read here, so the caller carries out the returned action and passes in times that do
 * not run backwards.
 */
#include "host/engine_recovery.hpp"

#include <cstdio>

namespace tessary::host {

std::string_view failure_name(EngineFailure failure) {
  switch (failure) {
    case EngineFailure::browser_process_exited:
      return "browser process exited";
    case EngineFailure::renderer_exited:
      return "renderer exited";
    case EngineFailure::renderer_unresponsive:
      return "renderer unresponsive";
    case EngineFailure::helper_exited:
      return "helper process exited";
  }
  return "unknown";
}

std::string_view action_name(RecoveryAction action) {
  switch (action) {
    case RecoveryAction::none:
      return "none";
    case RecoveryAction::reload:
      return "reload";
    case RecoveryAction::end_renderer_and_reload:
      return "end renderer and reload";
    case RecoveryAction::recreate:
      return "recreate";
    case RecoveryAction::show_failure_page:
      return "show failure page";
  }
  return "none";
}

RecoveryAction EngineRecovery::on_failure(EngineFailure failure, Clock::time_point now) {
  if (shutting_down_) return RecoveryAction::none;
  switch (failure) {
    case EngineFailure::helper_exited:
      // The engine restarts its helpers by itself; the page is unaffected.
      return RecoveryAction::none;
    case EngineFailure::renderer_unresponsive:
      if (!unresponsive_since_) {
        unresponsive_since_ = now;
        return RecoveryAction::none;
      }
      // Elapsed time is checked only when a report arrives: reports at 0, 4, 8 and 12 s return
      // none three times, and the renderer is ended at 12 s.
      if (now - *unresponsive_since_ < kUnresponsiveGrace) return RecoveryAction::none;
      return recover(RecoveryAction::end_renderer_and_reload, now);
    case EngineFailure::renderer_exited:
      return recover(RecoveryAction::reload, now);
    case EngineFailure::browser_process_exited:
      return recover(RecoveryAction::recreate, now);
  }
  return RecoveryAction::none;
}

RecoveryAction EngineRecovery::recover(RecoveryAction action, Clock::time_point now) {
  // Cleared whatever the outcome, so the next renderer gets a full grace period of its own.
  unresponsive_since_.reset();
  // Once given up, the failure page stays until the user retries; a failure of the failure page
  // itself shows it again.
  if (failed_) return RecoveryAction::show_failure_page;
  while (!recoveries_.empty() && now - recoveries_.front() >= kWindow) recoveries_.pop_front();
  // With recoveries at 0, 20 and 40 s, a failure at 59 s gives up; at 60 s the first entry has
  // expired and the failure is still recovered.
  if (static_cast<int>(recoveries_.size()) >= kMaxRecoveries) {
    failed_ = true;
    recoveries_.clear();
    return RecoveryAction::show_failure_page;
  }
  recoveries_.push_back(now);
  return action;
}

void EngineRecovery::on_responsive() {
  unresponsive_since_.reset();
}

void EngineRecovery::on_retry() {
  recoveries_.clear();
  unresponsive_since_.reset();
  failed_ = false;
}

std::string exit_code_text(std::optional<int> exit_code) {
  if (!exit_code) return "unknown";
  if (*exit_code >= 0) return std::to_string(*exit_code);
  char text[16];
  // The cast keeps the bit pattern, so -1073741819 prints as 0xC0000005; ten characters and the
  // terminator fit the buffer.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(*exit_code));
  return text;
}

std::string failure_log_line(std::string_view webview_label, std::string_view kind,
                             std::string_view reason, std::optional<int> exit_code) {
  std::string line = "tessary: web view ";
  line += webview_label;
  line += ": engine failure: ";
  line += kind;
  line += " (reason: ";
  line += reason.empty() ? std::string_view("unknown") : reason;
  line += ", exit code ";
  line += exit_code_text(exit_code);
  line += ")";
  return line;
}

}  // namespace tessary::host
