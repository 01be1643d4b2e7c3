// What a web view does about being throttled while its window is out of sight: the browser
// switches a "disabled" web view starts with, and when a "suspend" web view is hidden and
// suspended or shown and resumed again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/window_definition.hpp"

namespace tessary::host {

// The switches that keep a hidden or occluded page running at full speed: no timer throttling
// in the background, no lowered renderer priority, no backgrounding of covered windows.
inline constexpr std::string_view kUnthrottledSwitches[] = {
    "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows",
};

// `line` with the switches the setting asks for appended, each only when the line does not
// already carry it (alone or with a value).
std::string with_throttling_switches(std::string line,
                                     std::optional<BackgroundThrottling> throttling);

// Steps the host takes on its web view, in order.
enum class HiddenPageStep {
  Hide,     // make the web view invisible
  Show,     // make it visible
  Suspend,  // ask the runtime to suspend it (it only suspends an invisible one)
  Resume,   // resume it, if it still answers suspended
};

// Follows a window's comings and goings and the web view's own show/hide commands. Only the
// "suspend" setting acts on the window: hidden or minimized, the web view is made invisible and
// then suspended; back on screen, it is shown again (if its own commands left it shown) and
// resumed. Otherwise only the web view's own commands change what it shows.
class HiddenPagePolicy {
 public:
  // `shown`: whether the web view starts visible; `window_away`: whether its window is hidden
  // or minimized when the web view is made. Nothing is suspended for a window that starts away.
  HiddenPagePolicy(std::optional<BackgroundThrottling> throttling, bool shown, bool window_away);

  // The window's state as the host last learned it.
  std::vector<HiddenPageStep> window_changed(bool minimized, bool hidden);
  // The web view's own show/hide command.
  std::vector<HiddenPageStep> webview_shown(bool shown);
  // The runtime finished a suspension; it may have finished after the window came back.
  std::vector<HiddenPageStep> suspend_finished(bool suspended);

  bool visible() const { return shown_ && !holding(); }

 private:
  bool holding() const { return suspending_ && away_; }

  bool suspending_;
  bool shown_;
  bool away_;
};

}  // namespace tessary::host
