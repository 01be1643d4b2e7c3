// Feeds the message-channel parsers hostile texts. Checks that nothing crashes, that the head scan
// answers a head or a reason, that accepted header names and values are valid HTTP, and that the
// payload can be written back out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/echo.hpp"
#include "bridge/document_guard.hpp"
#include "bridge/fallback_message.hpp"
#include "bridge/message_head.hpp"
#include "bridge/reply_scripts.hpp"
#include "bridge/text_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bridge::MessageHeadScan head = bridge::scan_message_head(text);
  if (head.head) {
    if (!head.head->document.empty() && !bridge::is_document_id(head.head->document)) std::abort();
    (void)bridge::guarded_script(bridge::document_guard(head.head->cmd, head.head->document), "0");
  } else if (head.error.empty() || head.error.size() > kMaxEchoedBytes + 3) {
    std::abort();
  }
  bridge::FallbackParse parsed = bridge::parse_fallback_message(text);
  if (!parsed.message) {
    if (parsed.error.empty()) std::abort();
    (void)bridge::console_error_script(parsed.error);
    return 0;
  }
  for (const auto& [name, value] : parsed.message->headers) {
    if (!bridge::is_http_token(name) || !bridge::is_valid_header_value(value)) std::abort();
  }
  const std::string payload =
      parsed.message->payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  (void)bridge::value_expression(payload);
  return 0;
}
