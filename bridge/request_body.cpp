/*
 * Pulls a body through a BodyStream in chunks of 16384 bytes and yields it whole or not at all.
 * bytes_stream and absent_body stand in where there is no engine stream, so read_request_body
 * handles every case in one loop.
 */
#include "bridge/request_body.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "bridge/primary_request.hpp"

namespace tessary::bridge {

BodyStream bytes_stream(Bytes body) {
  // The offset lives in the closure, so each read resumes where the last ended: 20000 bytes come
  // as 16384, then 3616 marked last.
  return [body = std::move(body), offset = std::size_t{0}](std::uint8_t* buffer,
                                                           std::size_t capacity) mutable {
    const std::size_t n = std::min(capacity, body.size() - offset);
    std::copy_n(body.data() + offset, n, buffer);
    offset += n;
    return StreamRead{n, offset == body.size(), false};
  };
}

bool announces_body(const HttpHeaders& headers) {
  if (find_header(headers, "Transfer-Encoding")) return true;
  const auto length = find_header(headers, "Content-Length");
  if (!length) return false;
  const std::string_view text = *length;
  // Anything but a plain 0 announces something that did not arrive.
  return text.find_first_not_of("0 \t") != std::string_view::npos;
}

BodyStream absent_body(bool announced) {
  return [announced](std::uint8_t*, std::size_t) { return StreamRead{0, true, announced}; };
}

RequestBody read_request_body(const BodyStream& read, std::size_t limit) {
  RequestBody body;
  std::array<std::uint8_t, 16384> chunk{};
  while (true) {
    const StreamRead got = read(chunk.data(), chunk.size());
    // A count above the capacity cannot be true of this buffer, and using it would copy from past
    // the chunk's end.
    if (got.failed || got.count > chunk.size()) {
      return {BodyStatus::ReadFailed, {}};
    }
    // The stored size never exceeds `limit`, so the subtraction cannot wrap, whereas adding the
    // counts could overflow.
    if (got.count > limit - body.bytes.size()) return {BodyStatus::TooLarge, {}};
    body.bytes.insert(body.bytes.end(), chunk.begin(), chunk.begin() + got.count);
    if (got.count == 0 || got.last) return body;
  }
}

std::string body_too_large_message(std::size_t limit) {
  return "the request body is larger than " + std::to_string(limit) + " bytes";
}

HttpResponse body_error_response(BodyStatus status, std::size_t limit) {
  if (status == BodyStatus::TooLarge) return text_response(413, body_too_large_message(limit));
  return text_response(400, "the request body could not be read whole");
}

}  // namespace tessary::bridge
