// Page channels bound to a web view of the running shell.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "bridge/channel.hpp"
#include "bridge/frame_document.hpp"

namespace tessary {
class Shell;
struct Invocation;
}  // namespace tessary

namespace tessary::bridge {

// The target for callbacks of the web view `webview_label` whose page is at `page_url`: its top
// document, or `frame` (whose token already includes the top document's) when given. Every
// script is guarded by `document_id`, the id the asking document sent, when it sent one.
ChannelTarget channel_target(Shell& shell, std::string_view webview_label,
                             std::string_view page_url, const FrameDocument* frame = nullptr,
                             std::string_view document_id = {});
// The target for callbacks of the document that made a running call.
ChannelTarget channel_target(const Invocation& invocation);

// A page channel argument of a running command, bound to the calling web view.
struct ChannelArgument {
  std::shared_ptr<PageChannel> channel;
  std::string error;
};
ChannelArgument channel_argument(const Invocation& invocation, std::string_view member);

}  // namespace tessary::bridge
