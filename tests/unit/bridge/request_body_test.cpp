/*
 * Drives the request body reader with scripted streams and checks what it returns: the complete
 * bytes, or an error status with no bytes. The fake stream keeps its own position, so it is passed
 * by reference and can be inspected after the read. The limit is inclusive, and going over it is
 * reported separately from a stream that fails. The last test links header inspection to reading:
 * a body that the headers announce but nobody supplies has to end as a read failure.
 */
#include "bridge/request_body.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tessary::bridge {
namespace {

// A stream that hands out `total` bytes in reads of at most `step`, then fails or ends as told.
struct FakeStream {
  std::size_t total;
  std::size_t step;
  bool fail_at_end = false;
  bool mark_last = false;
  // Bytes handed out so far. It is both the read position and the tally that the endless-stream
  // check looks at.
  std::size_t given = 0;

  StreamRead operator()(std::uint8_t* buffer, std::size_t capacity) {
    // A read of zero bytes is how the stream ends. The third field alone tells a normal end from a
    // failure.
    if (given == total) return {0, false, fail_at_end};
    // The buffer's capacity bounds each read too, so a large step cannot write past the reader's
    // buffer.
    const std::size_t n = std::min({step, capacity, total - given});
    std::fill_n(buffer, n, static_cast<std::uint8_t>(given % 251));
    given += n;
    // With mark_last set, the final bytes and the end flag arrive in the same read, so the reader
    // has to keep those bytes before it stops.
    return {n, mark_last && given == total, false};
  }
};

TEST(RequestBody, AWholeBodyIsReadInAnyChunkSize) {
  for (std::size_t step : {1u, 7u, 16384u}) {
    FakeStream stream{40000, step};
    const RequestBody body = read_request_body(std::ref(stream), 1 << 20);
    EXPECT_EQ(body.status, BodyStatus::Complete) << step;
    EXPECT_EQ(body.bytes.size(), 40000u) << step;
  }
  FakeStream last{100, 100, false, true};
  // The 100 bytes equal the limit and must still be accepted.
  EXPECT_EQ(read_request_body(std::ref(last), 100).bytes.size(), 100u);
  FakeStream empty{0, 1};
  EXPECT_EQ(read_request_body(std::ref(empty), 0).status, BodyStatus::Complete);
}

TEST(RequestBody, ACutBodyIsAnErrorNotAShorterBody) {
  struct Case {
    FakeStream stream;
    std::size_t limit;
    BodyStatus expected;
  };
  // One byte decides between the first two rows: 300+300+300+100 reaches 1000 and passes, while
  // 1001 is too large. The 5000-byte row delivers all its bytes and fails on the read after them,
  // and the last row fails on its first read.
  Case cases[] = {
      {{1000, 300}, 1000, BodyStatus::Complete},
      {{1001, 300}, 1000, BodyStatus::TooLarge},
      {{1001, 1}, 1000, BodyStatus::TooLarge},
      {{5000, 300, true}, 1 << 20, BodyStatus::ReadFailed},
      {{0, 1, true}, 1 << 20, BodyStatus::ReadFailed},
  };
  for (Case& c : cases) {
    const RequestBody body = read_request_body(std::ref(c.stream), c.limit);
    EXPECT_EQ(body.status, c.expected) << c.stream.total << " of limit " << c.limit;
    if (c.expected != BodyStatus::Complete) {
      EXPECT_TRUE(body.bytes.empty());
    }
  }
  // Reading stops at the bound: a body that never ends costs one read past the limit at most.
  FakeStream endless{SIZE_MAX, 16384};
  EXPECT_EQ(read_request_body(std::ref(endless), kMaxJsonBody).status, BodyStatus::TooLarge);
  EXPECT_LE(endless.given, kMaxJsonBody + 16384);
  // A stream that claims more than it was given room for is broken, not trusted.
  const RequestBody lying = read_request_body(
      [](std::uint8_t*, std::size_t capacity) -> StreamRead {
        // The count is one more than the buffer can hold, so using it would read beyond the
        // buffer.
        return {capacity + 1, false, false};
      },
      kMaxRawBody);
  EXPECT_EQ(lying.status, BodyStatus::ReadFailed);
  EXPECT_EQ(body_error_response(BodyStatus::TooLarge, 10).status, 413);
  EXPECT_EQ(body_error_response(BodyStatus::ReadFailed, 10).status, 400);
}

TEST(RequestBody, ABodyAnnouncedButNotHandedOverIsAnErrorNotAnEmptyBody) {
  struct Case {
    HttpHeaders headers;
    bool announced;
  };
  // Header names match in any case. A length that is not a number still counts as announced, while
  // a length of 0 does not.
  const Case cases[] = {
      {{}, false},
      {{{"Content-Length", "0"}}, false},
      {{{"Content-Type", "application/json"}}, false},
      {{{"content-length", "7"}}, true},
      {{{"Content-Length", " 12 "}}, true},
      {{{"Content-Length", "x"}}, true},
      {{{"Transfer-Encoding", "chunked"}}, true},
  };
  for (const Case& c : cases) {
    const std::string name =
        c.headers.empty() ? "no headers" : c.headers[0].first + ": " + c.headers[0].second;
    EXPECT_EQ(announces_body(c.headers), c.announced) << name;
    const RequestBody read = read_request_body(absent_body(c.announced), kMaxJsonBody);
    EXPECT_EQ(read.status, c.announced ? BodyStatus::ReadFailed : BodyStatus::Complete) << name;
    EXPECT_TRUE(read.bytes.empty()) << name;
  }
  EXPECT_EQ(body_error_response(BodyStatus::ReadFailed, kMaxJsonBody).status, 400);
}

}  // namespace
}  // namespace tessary::bridge
