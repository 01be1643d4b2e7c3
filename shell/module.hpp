// The interface of a built-in command module and the call it receives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/grants.hpp"
#include "bridge/call.hpp"
#include "bridge/frame_document.hpp"

namespace tessary {

class Shell;

struct Invocation {
  Shell& shell;
  std::string command;  // the command name, after the bar
  CallRequest request;
  std::string window_label;   // window hosting the calling web view
  std::string webview_label;  // the calling web view
  std::vector<access::GrantEntry> grants;
  ReplySink reply;
  // Set when an iframe's document with a channel of its own made the call: what the command
  // sends the caller (event deliveries, channel messages) goes there.
  std::optional<bridge::FrameDocument> frame = std::nullopt;
};

// A top-level navigation offered to the navigation hook before it starts.
struct NavigationRequest {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view url;
};

class CommandModule {
 public:
  virtual ~CommandModule() = default;
  // The module name as it appears in command keys ("window" for plugin:window|...).
  virtual std::string_view name() const = 0;
  // Script placed in every page (wrapped by the shell); empty when the module has none.
  virtual std::string init_script(const Shell&) const { return {}; }
  // Handles the call and returns true, or returns false (leaving inv.reply untouched) when the
  // module does not know the command. The reply may be sent later, from any thread.
  virtual bool handle(Invocation& inv) = 0;
  // Asked, in registration order, for every top-level navigation; false cancels it and the
  // modules after this one are not asked. The default allows.
  virtual bool on_navigation(const NavigationRequest&) { return true; }
};

}  // namespace tessary
