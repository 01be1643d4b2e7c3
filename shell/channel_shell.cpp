// Page channels bound to the web view of a running call.
#include "shell/channel_shell.hpp"

#include "shell/module.hpp"
#include "shell/shell.hpp"

namespace tessary::bridge {

ChannelTarget channel_target(Shell& shell, std::string_view webview_label,
                             std::string_view page_url, const FrameDocument* frame) {
  ChannelTarget target;
  if (frame) {
    target.document = frame->document;
    target.eval = [eval = frame->eval, document = target.document](std::string script) {
      if (document.live()) eval(std::move(script));
    };
  } else {
    target.document = shell.document_token(webview_label);
    target.eval = [&shell, label = std::string(webview_label), document = target.document](
                      std::string script) { shell.eval(label, std::move(script), document); };
  }
  target.queue = &shell.channel_queue();
  target.owner = channel_owner(webview_label, page_url);
  return target;
}

ChannelTarget channel_target(const Invocation& invocation) {
  return channel_target(invocation.shell, invocation.webview_label, invocation.request.page_url,
                        invocation.frame ? &*invocation.frame : nullptr);
}

ChannelArgument channel_argument(const Invocation& invocation, std::string_view member) {
  ChannelArgument out;
  auto parsed = parse_channel_argument(invocation.request, invocation.command, member);
  if (!parsed.id) {
    out.error = std::move(parsed.error);
    return out;
  }
  out.channel = std::make_shared<PageChannel>(channel_target(invocation), *parsed.id);
  return out;
}

}  // namespace tessary::bridge
