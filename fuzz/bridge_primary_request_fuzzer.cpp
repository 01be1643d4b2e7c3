// Feeds the ipc scheme's request checks hostile requests. Input: the method and URL on the first
// line ("POST http://ipc.localhost/x"), then "Name: value" header lines, an empty line and the
// body. Checks that nothing crashes, that an accepted call's key is valid UTF-8 and that its JSON
// body can be written back out (deep nesting would overflow the stack there).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/primary_request.hpp"
#include "bridge/text_checks.hpp"
#include "fuzz/input_lines.hpp"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  HttpRequest request;
  const std::string_view first = fuzz::next_line(rest);
  const auto space = first.find(' ');
  request.method = std::string(first.substr(0, space));
  request.url = space == std::string_view::npos ? "" : std::string(first.substr(space + 1));
  while (!rest.empty()) {
    const std::string_view line = fuzz::next_line(rest);
    if (line.empty()) break;
    const auto colon = line.find(':');
    const std::string_view value =
        colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    request.headers.emplace_back(std::string(line.substr(0, colon)),
                                 std::string(value.starts_with(' ') ? value.substr(1) : value));
  }
  request.body.assign(rest.begin(), rest.end());

  bridge::PrimaryParse parsed = bridge::parse_primary_request(std::move(request));
  if (!parsed.call) {
    if (parsed.error.empty()) std::abort();
    return 0;
  }
  const CallRequest& call = *parsed.call;
  if (bridge::utf8_lossy(call.command) != call.command) std::abort();
  if (const Json* body = std::get_if<Json>(&call.body)) {
    const std::string text = body->dump(-1, ' ', false, Json::error_handler_t::replace);
    Json copy = *body;
    if (text.empty()) std::abort();
  }
  (void)bridge::reply_response(CallReply::ok_json_text(call.command));
  return 0;
}
