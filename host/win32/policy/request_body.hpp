// Reading a request body from the engine's stream. A body cut short (by the size limit or by a
// failed read) is not the body the page sent: the call is answered with an error, never
// dispatched with what arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/types.hpp"

namespace tessary::host {

inline constexpr std::size_t kMaxRequestBody = 256u * 1024 * 1024;

// One read from the stream: `count` bytes were placed in the buffer; `last` when the stream said
// so along with them; `failed` when the read reported an error.
struct StreamRead {
  std::size_t count = 0;
  bool last = false;
  bool failed = false;
};

enum class BodyStatus { Complete, TooLarge, ReadFailed };

struct RequestBody {
  BodyStatus status = BodyStatus::Complete;
  Bytes bytes;  // the whole body when complete, else empty
};

// Reads until the stream ends (a read of nothing, or one marked last). `read` fills at most
// `capacity` bytes of `buffer`.
RequestBody read_request_body(
    const std::function<StreamRead(std::uint8_t* buffer, std::size_t capacity)>& read,
    std::size_t limit = kMaxRequestBody);

// The answer to a call whose body was not read whole: 413 or 400 with a plain-text reason, open
// to every origin as the invoke endpoint's answers are, so that the page sees the failure.
HttpResponse body_error_response(BodyStatus status, std::size_t limit = kMaxRequestBody);

}  // namespace tessary::host
