/*
 * Sends message bodies to page callbacks as scripts run through a ChannelTarget. A small body is
 * written into the script itself; a larger one waits in the target's queue under a data id, and
 * the script has the page fetch it. A one-shot answer carries no index, while a page channel
 * numbers its messages from one atomic counter and reports the total when it is destroyed. Both
 * check the document token before sending.
 */
#include "bridge/channel.hpp"

#include "bridge/reply_scripts.hpp"
#include "bridge/template.hpp"
#include "bridge/text_checks.hpp"

namespace tessary::bridge {
namespace {

constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// Writes the message inline when it is small enough; returns false when it must be queued.
bool inline_expression(const ChannelBody& body, std::string& expression) {
  if (body.raw) {
    // The limit itself is excluded: a body of exactly that size is queued.
    if (body.bytes.size() >= kDirectRawLimit) return false;
    expression = array_buffer_expression(body.bytes);
  } else {
    if (body.json.size() >= kDirectJsonLimit) return false;
    expression = value_expression(body.json);
  }
  return true;
}

// Scalars show their value, arrays and objects only their type. A string would come out as "map",
// so the caller must rule strings out first, as parse_channel_argument does.
std::string json_type_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean `" + json_text(value) + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + json_text(value) + "`";
    case Json::value_t::number_float:
      return "floating point `" + json_text(value) + "`";
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

}  // namespace

// ChannelQueue cuts the owner at its first newline to find the web view whose byte bound a body
// counts against, so a label must not contain a newline.
std::string channel_owner(std::string_view webview_label, std::string_view page_url) {
  std::string owner(webview_label);
  owner.push_back('\n');
  owner += origin_of_url(page_url);
  return owner;
}

void send_on_callback_channel(const ChannelTarget& target, std::uint32_t id, ChannelBody body) {
  if (!target.document.live()) return;
  std::string expression;
  if (inline_expression(body, expression)) {
    target.eval(run_callback_script(id, expression));
    return;
  }
  // Set before the push, which files the body by its owner; the owner-checked take later compares
  // the whole string.
  body.owner = target.owner;
  const std::uint32_t data_id = target.queue->push(std::move(body));
  target.eval(fetch_script(data_id, id, nullptr));
}

PageChannel::PageChannel(ChannelTarget target, std::uint32_t id)
    : target_(std::move(target)), id_(id) {}

PageChannel::~PageChannel() {
  if (!open()) return;
  // The counter holds the next unused index, which is also the total: after three sends, numbered
  // 0 to 2, the script carries 3.
  target_.eval(channel_end_script(id_, counter_.load(std::memory_order_acquire)));
}

void PageChannel::send(const Json& value) {
  send_json_text(json_text(value));
}

void PageChannel::send_json_text(std::string json) {
  ChannelBody body;
  body.json = std::move(json);
  send_body(std::move(body));
}

void PageChannel::send_raw(Bytes data) {
  ChannelBody body;
  body.raw = true;
  body.bytes = std::move(data);
  send_body(std::move(body));
}

void PageChannel::send_body(ChannelBody body) {
  if (!open()) return;
  // Taken after the open check, so a message dropped there uses no number, and before the route is
  // chosen, so inline and fetched messages share one sequence.
  const std::uint32_t index = counter_.fetch_add(1, std::memory_order_acq_rel);
  std::string expression;
  if (inline_expression(body, expression)) {
    target_.eval(run_callback_script(id_, channel_message_expression(expression, index)));
    return;
  }
  body.owner = target_.owner;
  const std::uint32_t data_id = target_.queue->push(std::move(body));
  target_.eval(fetch_script(data_id, id_, &index));
}

ChannelIdParse parse_channel_argument(const CallRequest& request, std::string_view command,
                                      std::string_view member) {
  ChannelIdParse out;
  const std::string name(member);
  if (request.raw_body()) {
    out.error = "command " + std::string(command) + " expected a value for key " + name +
                " but the IPC call used a bytes payload";
    return out;
  }
  const Json& payload = std::get<Json>(request.body);
  const auto it = payload.is_object() ? payload.find(name) : payload.end();
  if (!payload.is_object() || it == payload.end()) {
    out.error = "command " + std::string(command) + " missing required key " + name;
    return out;
  }
  if (!it->is_string()) {
    out.error = "invalid args `" + name + "` for command `" + std::string(command) +
                "`: invalid type: " + json_type_text(*it) + ", expected a string";
    return out;
  }
  const auto& text = it->get_ref<const std::string&>();
  if (text.starts_with(kChannelPrefix)) {
    out.id = parse_u32_decimal(std::string_view(text).substr(kChannelPrefix.size()));
  }
  // Reached with a wrong prefix as well as with an id that did not parse.
  if (!out.id) {
    out.error = "invalid channel value `" + text + "`, expected a string in the `" +
                std::string(kChannelPrefix) + "ID` format";
  }
  return out;
}

}  // namespace tessary::bridge
