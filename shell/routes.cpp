#include "shell/routes.hpp"

#include "bridge/channel.hpp"
#include "bridge/fallback_message.hpp"
#include "bridge/message_head.hpp"
#include "bridge/primary_request.hpp"
#include "bridge/reply_scripts.hpp"
#include "bridge/scripts.hpp"
#include "bridge/text_checks.hpp"
#include "shell/channel_shell.hpp"
#include "shell/shell.hpp"

namespace tessary::bridge {

void handle_primary_request(Shell& shell, std::string_view webview_label, HttpRequest request,
                            const BodyStream& body, std::function<void(HttpResponse)> respond) {
  if (request.method == "OPTIONS") {
    respond(options_response());
    return;
  }
  if (request.method != "POST") {
    respond(method_not_allowed_response());
    return;
  }
  if (shell.webview(webview_label) == nullptr) {
    respond(text_response(500, "failed to acquire webview reference"));
    return;
  }
  PrimaryHeadCheck checked = check_primary_head(request);
  if (!checked.head) {
    respond(text_response(500, checked.error));
    return;
  }
  // A caller without the key costs no more than its headers: its body is never read.
  if (!shell.admit_invoke_key(checked.head->invoke_key)) return;
  // Nor does a call the access rules refuse: they need only the address and the headers.
  const std::string window_label = shell.window_of_webview(webview_label);
  Shell::CallDecision decision = shell.decide(command_key_from_url(request.url), window_label,
                                              webview_label, checked.head->origin);
  if (decision.refusal) {
    respond(reply_response(CallReply::error(*decision.refusal)));
    return;
  }
  const std::size_t limit = body_limit(*checked.head);
  RequestBody read = read_request_body(body, limit);
  if (read.status != BodyStatus::Complete) {
    respond(body_error_response(read.status, limit));
    return;
  }
  request.body = std::move(read.bytes);
  PrimaryParse parsed = parse_primary_body(std::move(*checked.head), std::move(request));
  if (!parsed.call) {
    respond(text_response(parsed.status, parsed.error));
    return;
  }
  // A reply for a document that is gone is dropped: the engine has abandoned its request.
  shell.run_decided(std::move(decision), std::move(*parsed.call), window_label, webview_label,
                    ReplySink([respond = std::move(respond),
                               document = shell.document_token(webview_label)](CallReply reply) {
                      if (document.live()) respond(reply_response(std::move(reply)));
                    }));
}

void handle_primary_request(Shell& shell, std::string_view webview_label, HttpRequest request,
                            std::function<void(HttpResponse)> respond) {
  const BodyStream body = bytes_stream(std::move(request.body));
  handle_primary_request(shell, webview_label, std::move(request), body, std::move(respond));
}

namespace {

// Answers a fallback-route call by evaluating scripts in the page.
void answer_by_script(const ChannelTarget& target, std::uint32_t callback, std::uint32_t error,
                      bool may_use_channel, CallReply reply) {
  switch (reply.kind) {
    case CallReply::Kind::Error:
      target.eval(run_callback_script(error, value_expression(reply.json)));
      return;
    case CallReply::Kind::OkJson: {
      const bool structured =
          !reply.json.empty() && (reply.json.front() == '{' || reply.json.front() == '[');
      if (structured && may_use_channel) {
        send_on_callback_channel(target, callback,
                                 ChannelBody{false, std::move(reply.json), {}, {}});
      } else {
        target.eval(run_callback_script(callback, value_expression(reply.json)));
      }
      return;
    }
    case CallReply::Kind::OkRaw:
      if (may_use_channel) {
        send_on_callback_channel(target, callback,
                                 ChannelBody{true, {}, std::move(reply.bytes), {}});
      } else {
        target.eval(run_callback_script(callback, byte_array_expression(reply.bytes)));
      }
      return;
  }
}

}  // namespace

void handle_fallback_message(Shell& shell, std::string_view webview_label,
                             const std::string& page_url, const std::string& text,
                             std::optional<FrameDocument> frame) {
  // A frame document lives only as long as its top document too.
  if (frame) frame->document = frame->document.within(shell.document_token(webview_label));
  // The key and the access decision come from the head alone: a text that fails either costs no
  // more than its head, however long the rest.
  MessageHeadScan scanned = scan_message_head(text);
  if (!scanned.head) {
    channel_target(shell, webview_label, page_url, frame ? &*frame : nullptr)
        .eval(console_error_script(scanned.error));
    return;
  }
  const MessageHead& head = *scanned.head;
  if (!shell.admit_invoke_key(head.invoke_key)) return;
  if (frame) {
    // Which of the iframe's documents asked is what its id says, not what the iframe shows now.
    auto own = shell.frame_document(webview_label, frame->key, head.document);
    if (!own) return;
    frame->document = frame->document.within(*own);
  }
  // A head with no command is a document saying that it has begun; there is nothing to answer.
  if (head.cmd.empty() && !head.document.empty()) return;
  ChannelTarget target =
      channel_target(shell, webview_label, page_url, frame ? &*frame : nullptr, head.document);
  const std::string window_label = shell.window_of_webview(webview_label);
  Shell::CallDecision decision = shell.decide(head.cmd, window_label, webview_label, page_url);
  if (decision.refusal) {
    answer_by_script(target, head.callback, head.error, false, CallReply::error(*decision.refusal));
    return;
  }

  FallbackParse parsed = parse_fallback_message(text);
  if (!parsed.message) {
    target.eval(console_error_script(parsed.error));
    return;
  }
  FallbackMessage& message = *parsed.message;
  // A member named twice reads as its last copy; the call that was decided is the head's.
  if (message.cmd != head.cmd || message.callback != head.callback || message.error != head.error ||
      message.invoke_key != head.invoke_key) {
    target.eval(console_error_script("the call's head and its members disagree"));
    return;
  }
  const bool may_use_channel =
      message.cmd != kFetchChannelDataCommand && !message.custom_protocol_ipc_blocked;

  CallRequest request;
  request.command = std::move(message.cmd);
  request.callback = message.callback;
  request.error = message.error;
  request.page_url = page_url;
  request.body = std::move(message.payload);
  request.headers = std::move(message.headers);
  request.invoke_key = std::move(message.invoke_key);
  request.document_id = head.document;

  const std::uint32_t callback = request.callback;
  const std::uint32_t error = request.error;
  shell.run_decided(
      std::move(decision), std::move(request), window_label, webview_label,
      ReplySink([target = std::move(target), callback, error, may_use_channel](CallReply reply) {
        answer_by_script(target, callback, error, may_use_channel, std::move(reply));
      }),
      std::move(frame));
}

}  // namespace tessary::bridge
