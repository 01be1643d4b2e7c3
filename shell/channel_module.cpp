/*
 * Answers the "fetch" command by handing a page the queued channel body whose id it names in a
 * request header.
 */
#include "shell/channel_module.hpp"

#include "bridge/channel.hpp"
#include "bridge/channel_queue.hpp"
#include "bridge/text_checks.hpp"
#include "shell/shell.hpp"

namespace tessary::bridge {

bool ChannelModule::handle(Invocation& invocation) {
  if (invocation.command != "fetch") return false;
  const std::string* header = find_header(invocation.request.headers, "Shell-Channel-Id");
  // An absent, unprintable or non-numeric header ends in the same error. That path still returns
  // true, because the reply has been sent.
  const auto data_id = header != nullptr && is_visible_header_value(*header)
                           ? parse_u32_decimal(*header)
                           : std::nullopt;
  if (!data_id) {
    invocation.reply.error("missing channel id header");
    return true;
  }
  // The lookup takes the owner as well as the id, built from the calling web view's label and page
  // address.
  auto body = invocation.shell.channel_queue().take(
      *data_id, channel_owner(invocation.webview_label, invocation.request.page_url));
  if (!body) {
    invocation.reply.error("data not found");
  } else if (body->raw) {
    invocation.reply.send(CallReply::ok_raw(std::move(body->bytes)));
  } else {
    invocation.reply.send(CallReply::ok_json_text(std::move(body->json)));
  }
  return true;
}

std::unique_ptr<CommandModule> make_channel_module() {
  return std::make_unique<ChannelModule>();
}

}  // namespace tessary::bridge
