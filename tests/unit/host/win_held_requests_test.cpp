#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/win32/policy/held_request_table.hpp"

namespace tessary::host::win32 {
namespace {

using Table = HeldRequestTable<std::string>;
constexpr std::uint64_t kMiB = 1024 * 1024;

std::vector<std::string> names(const std::vector<Table::Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.request);
  return out;
}

// A dropped call goes back into the table as the runtime left it: taken from flight, then kept.
std::vector<std::string> drop(Table& table, const std::string& name, std::uint64_t bytes) {
  const std::uint64_t id = table.hold(name, bytes);
  auto taken = table.take(id);
  return names(table.keep(std::move(*taken)));
}

TEST(HeldRequestBytes, TheMostOfWhatIsAnnouncedStoredAndRead) {
  struct Case {
    HttpHeaders headers;
    std::optional<std::uint64_t> stream;
    std::uint64_t read;
    std::uint64_t bytes;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt, 0, 0},
      {{{"content-length", "1048576"}}, std::nullopt, 0, kMiB},  // a body never read
      {{{"Content-Length", " 10 "}}, 4096, 0, 4096},             // the stream says more
      {{}, std::nullopt, 700, 700},                              // only the read is known
      {{{"Content-Length", "12x"}}, std::nullopt, 3, 3},
      {{{"Content-Length", "99999999999999999999999"}}, std::nullopt, 0, UINT64_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(held_request_bytes(c.headers, c.stream, c.read), c.bytes)
        << (c.headers.empty() ? "" : c.headers[0].second);
  }
}

// The reported flood: 1 MiB wrong-key calls, one after another. Memory stays within the bytes
// bound, and what goes is the oldest.
TEST(HeldRequestTable, KeptRequestsStayWithinTheBytesOldestGoingFirst) {
  Table table;
  std::vector<std::string> released;
  for (int n = 0; n < 400; ++n) {
    for (auto& name : drop(table, std::to_string(n), kMiB)) released.push_back(name);
    EXPECT_LE(table.kept_bytes(), kMaxKeptRequestBytes);
  }
  EXPECT_EQ(table.kept_count(), kMaxKeptRequestBytes / kMiB);
  ASSERT_EQ(released.size(), 400 - kMaxKeptRequestBytes / kMiB);
  for (std::size_t n = 0; n < released.size(); ++n) EXPECT_EQ(released[n], std::to_string(n));
  EXPECT_EQ(table.in_flight_count(), 0u);
}

TEST(HeldRequestTable, KeptRequestsWithoutBodiesStayWithinTheCount) {
  Table table;
  for (std::size_t n = 0; n < kMaxKeptRequests; ++n) {
    EXPECT_TRUE(drop(table, std::to_string(n), 0).empty());
  }
  EXPECT_EQ(drop(table, "last", 0), std::vector<std::string>{"0"});
  EXPECT_EQ(table.kept_count(), kMaxKeptRequests);
  // One larger than the whole bound goes at once, alone; a size too large to add up does too.
  EXPECT_EQ(drop(table, "huge", kMaxKeptRequestBytes + 1), std::vector<std::string>{"huge"});
  EXPECT_EQ(drop(table, "endless", UINT64_MAX), std::vector<std::string>{"endless"});
  EXPECT_EQ(table.kept_bytes(), 0u);
}

// A request for which not even the host's response can be made stays: it is never offered again
// within its document, and the bound goes on letting go of the others.
TEST(HeldRequestTable, AnUnanswerableRequestStaysAndIsTriedAgainWhenItsDocumentEnds) {
  Table table;
  for (std::size_t n = 0; n < kMaxKeptRequests; ++n) drop(table, std::to_string(n), 0);
  auto due = table.keep(table.entry("next", 0));
  ASSERT_EQ(names(due), std::vector<std::string>{"0"});
  table.keep_unanswerable(std::move(due[0]));
  // It counts: two go to make room.
  EXPECT_EQ(drop(table, "after", 0), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(table.kept_count(), kMaxKeptRequests);

  const auto ended = names(table.document_ended());
  ASSERT_EQ(ended.size(), kMaxKeptRequests);
  EXPECT_EQ(ended.front(), "0");
  EXPECT_EQ(table.kept_count(), 0u);
  EXPECT_EQ(table.kept_bytes(), 0u);
}

// A document's end answers what it left kept, and a call of it still in flight is answered as
// soon as the shell drops it; the next document's calls are kept again.
TEST(HeldRequestTable, TheEndOfADocumentLetsGoOfItsRequests) {
  Table table;
  drop(table, "wrong key", kMiB);
  const std::uint64_t in_flight = table.hold("in flight", 0);
  EXPECT_EQ(names(table.document_ended()), std::vector<std::string>{"wrong key"});
  EXPECT_EQ(names(table.keep(std::move(*table.take(in_flight)))),
            std::vector<std::string>{"in flight"});
  EXPECT_TRUE(drop(table, "next document", kMiB).empty());
  EXPECT_EQ(table.kept_count(), 1u);
}

TEST(HeldRequestTable, TheBytesReadCountAndARequestIsTakenOnce) {
  Table table;
  const std::uint64_t id = table.hold("a", 10);
  table.note_read(id, 3 * kMiB);
  table.note_read(id + 1, kMiB);  // answered already: nothing to note
  auto taken = table.take(id);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->bytes, 3 * kMiB);
  EXPECT_FALSE(table.take(id));
}

TEST(HeldRequestTable, AGoneEngineLeavesNothing) {
  Table table;
  drop(table, "kept", kMiB);
  const std::uint64_t id = table.hold("in flight", 0);
  table.clear();
  EXPECT_FALSE(table.take(id));
  EXPECT_EQ(table.kept_count(), 0u);
  EXPECT_TRUE(table.document_ended().empty());
}

}  // namespace
}  // namespace tessary::host::win32
