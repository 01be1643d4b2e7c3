// Page channels bound to the web view of a running call.
#include "shell/channel_shell.hpp"

#include "bridge/document_guard.hpp"
#include "shell/module.hpp"
#include "shell/shell.hpp"

namespace tessary::bridge {

ChannelTarget channel_target(Shell& shell, std::string_view webview_label,
                             std::string_view page_url, const FrameDocument* frame,
                             std::string_view document_id) {
  ChannelTarget target;
  DocumentGuard guard = document_guard(page_url, document_id);
  if (frame) {
    target.document = frame->document;
    // The token is tested when a script is sent, not when the target is made, so a callback that
    // fires after the iframe's document has ended runs nothing.
    target.eval = [eval = frame->eval, document = target.document,
                   guard = std::move(guard)](std::string script) {
      if (document.live()) eval(guarded_script(guard, script));
    };
  } else {
    target.document = shell.document_token(webview_label);
    // The label is copied because the caller's view may end before a later callback. The shell is
    // held by reference and must outlive the target. The token goes along to Shell::eval instead
    // of being tested here.
    target.eval = [&shell, label = std::string(webview_label), document = target.document,
                   guard = std::move(guard)](std::string script) {
      shell.eval(label, guarded_script(guard, script), document);
    };
  }
  target.queue = &shell.channel_queue();
  target.owner = channel_owner(webview_label, page_url);
  return target;
}

ChannelTarget channel_target(const Invocation& invocation) {
  return channel_target(invocation.shell, invocation.webview_label, invocation.request.page_url,
                        invocation.frame ? &*invocation.frame : nullptr,
                        invocation.request.document_id);
}

// On success channel is set and error stays empty. When parsing yields no id, channel stays null
// and error says why, so callers test channel first.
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
