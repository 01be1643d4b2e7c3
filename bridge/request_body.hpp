// Reading a request body from an engine's stream, up to a bound. A body cut short (by the bound or
// by a failed read) is not the body the page sent: the call is answered with an error, never
// dispatched with what arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/types.hpp"

namespace tessary::bridge {

// The largest JSON body the ipc route reads, and the largest text the message route parses.
// Parsing costs many times the text (an empty object is 2 bytes of text and about 100 bytes
// parsed), so this bounds what one call can cost the process. Command arguments are small; the
// largest a page sends as JSON is an image's RGBA bytes, and a 256 × 256 icon written as numbers
// is at most 1 MiB. Larger data travels as raw bytes, which are not parsed.
inline constexpr std::size_t kMaxJsonBody = 4u * 1024 * 1024;
// The largest raw body (application/octet-stream) the ipc route reads: pages send files this way.
inline constexpr std::size_t kMaxRawBody = 256u * 1024 * 1024;

// One read from the stream: `count` bytes were placed in the buffer; `last` when the stream said
// so along with them; `failed` when the read reported an error.
struct StreamRead {
  std::size_t count = 0;
  bool last = false;
  bool failed = false;
};

// Fills at most `capacity` bytes of `buffer`. Called on the thread that received the request,
// only while the shell handles it.
using BodyStream = std::function<StreamRead(std::uint8_t* buffer, std::size_t capacity)>;

// A stream over a body that is already in memory.
BodyStream bytes_stream(Bytes body);

// Whether a request's headers announce a body: a Content-Length above 0, or a Transfer-Encoding.
bool announces_body(const HttpHeaders& headers);

// The body of a request for which the engine handed over no stream: empty, unless the request
// announced one. An engine may keep a body back (some runtimes give none for binary multipart
// data); what arrives then is not what the page sent, and reads as failed, so the call is
// answered with the error of a body not read whole instead of running with no arguments.
BodyStream absent_body(bool announced);

enum class BodyStatus { Complete, TooLarge, ReadFailed };

struct RequestBody {
  BodyStatus status = BodyStatus::Complete;
  Bytes bytes;  // the whole body when complete, else empty
};

// Reads until the stream ends (a read of nothing, or one marked last). Stops at the first read
// that would pass `limit`, so no more than `limit` plus one read's worth is ever held.
RequestBody read_request_body(const BodyStream& read, std::size_t limit);

std::string body_too_large_message(std::size_t limit);

// The answer to a call whose body was not read whole: 413 or 400 with a plain-text reason, open
// to every origin as the ipc route's answers are, so that the page sees the failure.
HttpResponse body_error_response(BodyStatus status, std::size_t limit);

}  // namespace tessary::bridge
