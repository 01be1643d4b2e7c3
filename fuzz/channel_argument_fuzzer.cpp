// Channel arguments from hostile payloads. Input: the member name, a newline, then the payload
// (JSON, or raw bytes when it is not JSON). An accepted argument must be exactly the channel
// prefix followed by the decimal id it parsed to; a refused one must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/channel.hpp"
#include "bridge/text_checks.hpp"
#include "fuzz/input_lines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view member = fuzz::next_line(rest);
  const std::string_view payload = rest;

  CallRequest request;
  request.command = "plugin:window|title";
  Json body = bridge::json_depth_within_limit(payload) ? Json::parse(payload, nullptr, false)
                                                       : Json(Json::value_t::discarded);
  if (body.is_discarded()) {
    request.body = Bytes(payload.begin(), payload.end());
  } else {
    request.body = std::move(body);
  }

  const bridge::ChannelIdParse parsed =
      bridge::parse_channel_argument(request, "plugin:window|title", member);
  if (parsed.id.has_value() == !parsed.error.empty()) std::abort();
  if (parsed.id) {
    const Json& object = std::get<Json>(request.body);
    const std::string& text = object.at(std::string(member)).get_ref<const std::string&>();
    const std::string_view digits = std::string_view(text).substr(text.find(':') + 1);
    if (!text.starts_with("__CHANNEL__:")) std::abort();
    if (bridge::parse_u32_decimal(digits) != parsed.id) std::abort();
  }
  return 0;
}
