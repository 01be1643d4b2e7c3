/*
 * Builds the browser options from a window definition and keeps those of the running process while
 * web views use it. A caller asks refusal() first and then calls join(), which compares nothing
 * itself; each join() is paired with a leave().
 */
#include "host/win32/policy/browser_process_options.hpp"

#include <vector>

#include "host/win32/policy/background_throttling.hpp"
#include "host/win32/policy/switch_line.hpp"

namespace tessary::host {

BrowserProcessOptions browser_process_options(const WindowDefinition& definition) {
  BrowserProcessOptions options;
  options.arguments = with_throttling_switches(
      browser_switch_line(definition.additional_browser_args, definition.proxy_url),
      definition.background_throttling);
  options.extensions = definition.browser_extensions_enabled;
  options.fluent_overlay_scroll_bars = definition.scroll_bar_style == ScrollBarStyle::FluentOverlay;
  return options;
}

std::string SharedBrowserProcess::refusal(const std::string& label,
                                          const BrowserProcessOptions& wanted) const {
  // With no process running, any options will do.
  if (!running_ || *running_ == wanted) return {};
  std::vector<std::string> differing;
  if (running_->arguments != wanted.arguments) {
    differing.push_back(
        "browser arguments (additionalBrowserArgs, proxyUrl, backgroundThrottling)");
  }
  if (running_->extensions != wanted.extensions) differing.push_back("browserExtensionsEnabled");
  if (running_->fluent_overlay_scroll_bars != wanted.fluent_overlay_scroll_bars) {
    differing.push_back("scrollBarStyle");
  }
  std::string list;
  // The separator goes before each name but the first, as in "browserExtensionsEnabled,
  // scrollBarStyle".
  for (const auto& name : differing) list += (list.empty() ? "" : ", ") + name;
  return "window " + label + " was not created: its web view options differ from those of the " +
         "open web views (" + list +
         "), and every web view of this application shares one browser process, started with "
         "the options of the first";
}

void SharedBrowserProcess::join(const BrowserProcessOptions& options) {
  // Only the step from 0 to 1 stores options; later web views just raise the count.
  if (web_views_++ == 0) running_ = options;
}

void SharedBrowserProcess::leave() {
  // A leave() without a join() is ignored, so the count never goes below zero, and running_ is set
  // exactly while the count is above zero.
  if (web_views_ > 0 && --web_views_ == 0) running_.reset();
}

}  // namespace tessary::host
