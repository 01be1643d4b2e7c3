// Reads a body from a stream that hands it out in pieces of changing sizes, against a bound. Input:
// two bytes of bound (little-endian), one byte that shapes the pieces, then the body. Checks that a
// body within the bound arrives whole and unchanged, that a larger one is refused with nothing
// kept, and that reading never runs more than one piece past the bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bridge/request_body.hpp"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t limit = data[0] | (std::size_t{data[1]} << 8);
  const std::uint8_t shape = data[2];
  const std::uint8_t* body = data + 3;
  const std::size_t total = size - 3;

  std::size_t given = 0;
  std::size_t reads = 0;
  std::size_t largest_piece = 0;
  const bool mark_last = (shape & 1) != 0;
  auto stream = [&](std::uint8_t* buffer, std::size_t capacity) {
    const std::size_t step = 1 + (std::size_t{shape} * (++reads)) % 4099;
    const std::size_t n = std::min({step, capacity, total - given});
    if (n > 0) std::memcpy(buffer, body + given, n);
    given += n;
    largest_piece = std::max(largest_piece, n);
    return bridge::StreamRead{n, mark_last && given == total, false};
  };
  const bridge::RequestBody read = bridge::read_request_body(stream, limit);

  if (total <= limit) {
    if (read.status != bridge::BodyStatus::Complete || read.bytes.size() != total ||
        (total > 0 && std::memcmp(read.bytes.data(), body, total) != 0)) {
      std::abort();
    }
  } else if (read.status != bridge::BodyStatus::TooLarge || !read.bytes.empty()) {
    std::abort();
  }
  if (given > limit + largest_piece) std::abort();
  return 0;
}
