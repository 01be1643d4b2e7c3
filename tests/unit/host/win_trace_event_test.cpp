/*
 * Checks the bytes that identify and describe trace events: a provider id hashed from its name,
 * the provider's traits and an event's field list. The hash function is passed in as an argument,
 * and the tests supply Nettle's SHA-1.
 */
#include <gtest/gtest.h>
#include <nettle/sha1.h>

#include <string>

#include "host/win32/policy/trace_event.hpp"

namespace tessary::host {
namespace {

std::array<std::uint8_t, 20> sha1(const std::vector<std::uint8_t>& data) {
  sha1_ctx context;
  sha1_init(&context);
  sha1_update(&context, data.size(), data.data());
  std::array<std::uint8_t, 20> digest{};
  sha1_digest(&context, digest.size(), digest.data());
  return digest;
}

// Expected ids computed apart from this code, with Python's hashlib and uuid:
//   ns = bytes.fromhex("482C2DB2C39047C887F81A15BFC130FB")
//   h = bytearray(hashlib.sha1(ns + name.upper().encode("utf-16-be")).digest()[:16])
//   h[7] = (h[7] & 0x0F) | 0x50;  uuid.UUID(bytes_le=bytes(h))
TEST(WinTraceEvent, ProviderIdFromName) {
  // The first three GUID fields read the digest little-endian: bytes 3f 5b give 0x5b3f, whose
  // leading 5 is the forced version nibble.
  EXPECT_EQ(
      trace_provider_id(kLoaderTraceProvider, sha1),
      (TraceGuid{0x951ddd7e, 0xf2ff, 0x5b3f, {0x71, 0x37, 0xe2, 0xf1, 0xa0, 0xdd, 0x98, 0x04}}));
  // The name compares without case.
  EXPECT_EQ(trace_provider_id("microsoft.msedgewebview.loader", sha1),
            trace_provider_id(kLoaderTraceProvider, sha1));
  EXPECT_EQ(
      trace_provider_id("Microsoft-Windows-DotNETRuntime", sha1),
      (TraceGuid{0x5e5bb766, 0xbbfc, 0x5662, {0x05, 0x48, 0x1d, 0x44, 0xfa, 0xd9, 0xbb, 0x56}}));
}

TEST(WinTraceEvent, MetadataBlobs) {
  const std::vector<std::uint8_t> traits = trace_provider_traits("P.Q");
  // The leading size counts itself: 2 bytes, 3 characters and a NUL make 6.
  EXPECT_EQ(traits, (std::vector<std::uint8_t>{6, 0, 'P', '.', 'Q', 0}));

  const std::vector<std::uint8_t> event =
      trace_event_metadata("E", {{"hr", TraceFieldType::HexInt32}, {"ok", TraceFieldType::Bool32}});
  // Size 2, a zero byte 1, the name with its NUL 2, then 3 + 1 for each field: 13 in all.
  EXPECT_EQ(event, (std::vector<std::uint8_t>{13, 0, 0, 'E', 0, 'h', 'r', 0, 20, 'o', 'k', 0, 13}));

  const std::vector<std::uint8_t> loader =
      trace_event_metadata(kEnvironmentErrorEvent, environment_error_fields());
  const std::string text(loader.begin() + 3, loader.end());
  EXPECT_EQ(loader[0] | (loader[1] << 8), static_cast<int>(loader.size()));
  // The explicit length keeps the embedded NULs, which would otherwise end the string. The
  // literals are split so that the f of a field name is not read as another hex digit.
  EXPECT_EQ(text, std::string("CreateWebViewEnvironmentError\0hr\0\x14"
                              "foundClientDll\0\x0d"
                              "foundInstalledRuntime\0\x0d",
                              30 + 3 + 1 + 15 + 1 + 22 + 1));
}

}  // namespace
}  // namespace tessary::host
