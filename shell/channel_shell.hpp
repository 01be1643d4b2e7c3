// Page channels bound to a web view of the running shell.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "bridge/channel.hpp"

namespace tessary {
class Shell;
struct Invocation;
}  // namespace tessary

namespace tessary::bridge {

// The target for callbacks of the web view `webview_label` whose page is at `page_url`.
ChannelTarget channel_target(Shell& shell, std::string_view webview_label,
                             std::string_view page_url);

// A page channel argument of a running command, bound to the calling web view.
struct ChannelArgument {
  std::shared_ptr<PageChannel> channel;
  std::string error;
};
ChannelArgument channel_argument(const Invocation& invocation, std::string_view member);

}  // namespace tessary::bridge
