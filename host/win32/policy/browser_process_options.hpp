// The options a web view's browser process is started with. Every web view on one profile
// folder runs in the same browser process, which takes its options once, from the first; a web
// view that asks for other options cannot join it, and the runtime refuses its environment. So
// the host checks a window's options before it makes the window.
#pragma once

#include <optional>
#include <string>

#include "context/window_definition.hpp"

namespace tessary::host {

struct BrowserProcessOptions {
  std::string arguments;  // the switch line: additional arguments, proxy, throttling switches
  bool extensions = false;
  bool fluent_overlay_scroll_bars = false;
  bool operator==(const BrowserProcessOptions&) const = default;
};

// Throws InvalidProxyUrl for a proxy that is not a URL (switch_line.hpp).
BrowserProcessOptions browser_process_options(const WindowDefinition& definition);

// The browser process that the open web views share, counted by the web views in it.
class SharedBrowserProcess {
 public:
  // Empty when a web view with `wanted` can join; otherwise the error for window `label`,
  // naming which options differ.
  std::string refusal(const std::string& label, const BrowserProcessOptions& wanted) const;
  // A web view joined (its environment exists) or left (it closed). The last one to leave ends
  // the process, and the next web view starts one with its own options.
  void join(const BrowserProcessOptions& options);
  void leave();

 private:
  std::optional<BrowserProcessOptions> running_;
  int web_views_ = 0;
};

}  // namespace tessary::host
