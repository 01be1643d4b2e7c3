/*
 * Adds browser switches for a web view that must not be throttled, and turns window and web view
 * events into ordered steps for one that suspends. The policy remembers whether the web view was
 * asked to be shown and whether its window is away. Window changes and show/hide commands update
 * these two facts, and the caller carries out the steps returned.
 */
#include "host/win32/policy/background_throttling.hpp"

namespace tessary::host {

namespace {

// Whether `line` has `name` as a whole switch, alone or as `name=value`.
bool has_switch(std::string_view line, std::string_view name) {
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view token = line.substr(start, end - start);
    // A longer switch that merely begins with `name` is no match: after the name, only `=` may
    // follow.
    if (token == name ||
        (token.size() > name.size() && token.starts_with(name) && token[name.size()] == '=')) {
      return true;
    }
    at = end;
  }
  return false;
}

}  // namespace

std::string with_throttling_switches(std::string line,
                                     std::optional<BackgroundThrottling> throttling) {
  // An unset setting also differs from Disabled, so it leaves the line untouched.
  if (throttling != BackgroundThrottling::Disabled) return line;
  for (std::string_view name : kUnthrottledSwitches) {
    if (has_switch(line, name)) continue;
    if (!line.empty() && line.back() != ' ') line += ' ';
    line += name;
  }
  return line;
}

HiddenPagePolicy::HiddenPagePolicy(std::optional<BackgroundThrottling> throttling, bool shown,
                                   bool window_away)
    : suspending_(throttling == BackgroundThrottling::Suspend), shown_(shown), away_(window_away) {}

std::vector<HiddenPageStep> HiddenPagePolicy::window_changed(bool minimized, bool hidden) {
  const bool away = minimized || hidden;
  // Hiding an already minimized window is no change, so it brings no second suspension.
  if (away == away_) return {};
  // Has to be read before away_ changes, because visible() depends on it.
  const bool was_visible = visible();
  away_ = away;
  if (!suspending_) return {};
  if (away) {
    if (was_visible) return {HiddenPageStep::Hide, HiddenPageStep::Suspend};
    return {HiddenPageStep::Suspend};
  }
  // A web view that its own command hid meanwhile is resumed but stays invisible.
  if (shown_) return {HiddenPageStep::Show, HiddenPageStep::Resume};
  return {HiddenPageStep::Resume};
}

std::vector<HiddenPageStep> HiddenPagePolicy::webview_shown(bool shown) {
  shown_ = shown;
  // While the window is away the command is kept for its return: showing the web view now
  // would wake the page it was suspended to spare.
  if (holding()) return {};
  return {shown ? HiddenPageStep::Show : HiddenPageStep::Hide};
}

std::vector<HiddenPageStep> HiddenPagePolicy::suspend_finished(bool suspended) {
  // The window came back while the suspension was still running, so the page would otherwise stay
  // suspended on screen.
  if (suspended && suspending_ && !away_) return {HiddenPageStep::Resume};
  return {};
}

}  // namespace tessary::host
