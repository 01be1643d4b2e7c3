// What the shell does when the engine behind a web view fails: reload, end a hung renderer,
// rebuild the engine, or give up and show its own page. Portable; the hosts translate their
// engine's failure reports into EngineFailure and carry out the RecoveryAction.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::host {

enum class EngineFailure {
  browser_process_exited,  // the engine's browser process is gone: every web view of it is dead
  renderer_exited,         // the top-level document's renderer crashed or was killed
  renderer_unresponsive,   // the top-level document's renderer does not answer (reported again
                           // every few seconds while it lasts)
  helper_exited,  // a subframe renderer, the GPU, a utility or sandbox helper, a plug-in, unknown
};

enum class RecoveryAction {
  none,
  reload,
  end_renderer_and_reload,
  recreate,           // build a new engine for the web view in the same native window
  show_failure_page,  // the shell's own page; a hung renderer is ended first
};

std::string_view failure_name(EngineFailure failure);
std::string_view action_name(RecoveryAction action);

// One per web view. Time is passed in (steady clock) so tests drive it.
class EngineRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  // At most this many automatic recoveries within kWindow; the next failure shows the page.
  static constexpr int kMaxRecoveries = 3;
  static constexpr std::chrono::seconds kWindow{60};
  // How long a renderer may stay unresponsive before it is ended: a busy page gets this long.
  static constexpr std::chrono::seconds kUnresponsiveGrace{10};

  RecoveryAction on_failure(EngineFailure failure, Clock::time_point now);
  // The renderer answers again: the grace period starts over at the next report.
  void on_responsive();
  // The user pressed Retry on the failure page: the history is cleared.
  void on_retry();
  // The application is closing its last window: failures from now on change nothing.
  void on_shutdown() { shutting_down_ = true; }

  bool showing_failure_page() const { return failed_; }

 private:
  RecoveryAction recover(RecoveryAction action, Clock::time_point now);

  std::deque<Clock::time_point> recoveries_;
  std::optional<Clock::time_point> unresponsive_since_;
  bool failed_ = false;
  bool shutting_down_ = false;
};

// An engine's exit code as the failure line shows it: "unknown" when the engine reports none, a
// negative one (a Windows status such as 0xC0000005) in hexadecimal, others in decimal.
std::string exit_code_text(std::optional<int> exit_code);

// The one line on standard error for every failure (no trailing newline).
std::string failure_log_line(std::string_view webview_label, std::string_view kind,
                             std::string_view reason, std::optional<int> exit_code);

}  // namespace tessary::host
