// Percent-decoding, UTF-8 repair and the JSON depth check on hostile bytes. The bridge and the
// context each carry a UTF-8 repair; both must agree, and their output must always be valid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/text_checks.hpp"
#include "context/assets.hpp"
#include "context/utf8.hpp"

namespace {

std::string percent_encode_all(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string repaired = utf8_lossy(text);
  if (!is_valid_utf8(repaired)) std::abort();
  if (bridge::utf8_lossy(text) != repaired) std::abort();
  if (is_valid_utf8(text) != (repaired == text)) std::abort();
  if (utf8_lossy(repaired) != repaired) std::abort();

  const std::string decoded = bridge::percent_decode(text);
  if (decoded.size() > text.size()) std::abort();
  if (bridge::percent_decode(percent_encode_all(text)) != text) std::abort();

  const std::string key = bridge::command_key_from_url(text);
  if (!is_valid_utf8(key)) std::abort();
  (void)bridge::origin_of_url(text);
  (void)bridge::is_absolute_url(text);
  (void)bridge::mime_essence(text);
  (void)bridge::parse_u32_decimal(text);

  const std::string path = local_request_path(text, "http://shell.localhost");
  if (!path.empty() && path.front() != '/') std::abort();

  // Text within the depth limit may be parsed and written back without exhausting the stack.
  if (bridge::json_depth_within_limit(text)) {
    const Json value = Json::parse(text, nullptr, false);
    if (!value.is_discarded()) (void)value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return 0;
}
