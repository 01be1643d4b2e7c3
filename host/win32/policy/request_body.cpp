/*
 * Gathers a request body chunk by chunk under a size limit and builds the error reply for one not
 * read whole; bytes already gathered are discarded on either failure.
 */
#include "host/win32/policy/request_body.hpp"

#include <array>

namespace tessary::host {

RequestBody read_request_body(
    const std::function<StreamRead(std::uint8_t* buffer, std::size_t capacity)>& read,
    std::size_t limit) {
  RequestBody body;
  std::array<std::uint8_t, 16384> chunk{};
  while (true) {
    const StreamRead got = read(chunk.data(), chunk.size());
    if (got.failed || got.count > chunk.size()) {
      return {BodyStatus::ReadFailed, {}};
    }
    // The gathered size never exceeds the limit, so the subtraction cannot wrap; a body of exactly
    // the limit passes.
    if (got.count > limit - body.bytes.size()) return {BodyStatus::TooLarge, {}};
    body.bytes.insert(body.bytes.end(), chunk.begin(), chunk.begin() + got.count);
    // Tested after the insert, since a read marked last may still carry bytes.
    if (got.count == 0 || got.last) return body;
  }
}

HttpResponse body_error_response(BodyStatus status, std::size_t limit) {
  HttpResponse response;
  const bool too_large = status == BodyStatus::TooLarge;
  response.status = too_large ? 413 : 400;
  response.headers = {{"Content-Type", "text/plain"},
                      {"Access-Control-Allow-Origin", "*"},
                      {"Access-Control-Expose-Headers", "Shell-Response"}};
  const std::string text =
      too_large ? "the request body is larger than " + std::to_string(limit) + " bytes"
                : "the request body could not be read whole";
  response.body.assign(text.begin(), text.end());
  return response;
}

}  // namespace tessary::host
