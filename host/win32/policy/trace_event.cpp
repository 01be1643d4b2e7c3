/*
 * Builds the byte blobs and the provider id of a self-describing trace event. Both blob builders
 * reserve their leading bytes, append NUL-terminated text, and call put_size last to fill in the
 * total. The provider id comes from hashing with the caller's sha1, so no hash is implemented
 * here.
 */
#include "host/win32/policy/trace_event.hpp"

namespace tessary::host {
namespace {

// Counts the whole blob, its own two bytes included, and stores the total low byte first. The blob
// must already hold those two bytes, and anything appended afterwards would not be counted.
void put_size(std::vector<std::uint8_t>& blob) {
  const auto size = static_cast<std::uint16_t>(blob.size());
  blob[0] = static_cast<std::uint8_t>(size & 0xFF);
  blob[1] = static_cast<std::uint8_t>(size >> 8);
}

void put_text(std::vector<std::uint8_t>& blob, std::string_view text) {
  blob.insert(blob.end(), text.begin(), text.end());
  blob.push_back(0);
}

}  // namespace

TraceGuid trace_provider_id(std::string_view name, const Sha1& sha1) {
  static constexpr std::array<std::uint8_t, 16> kNamespace{0x48, 0x2C, 0x2D, 0xB2, 0xC3, 0x90,
                                                           0x47, 0xC8, 0x87, 0xF8, 0x1A, 0x15,
                                                           0xBF, 0xC1, 0x30, 0xFB};
  std::vector<std::uint8_t> input(kNamespace.begin(), kNamespace.end());
  for (char c : name) {
    // Provider names are ASCII; upper case as the invariant culture does for it.
    const auto byte = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // The high byte goes first: 'a' is hashed as 00 41.
    input.push_back(0);
    input.push_back(byte);
  }
  std::array<std::uint8_t, 20> hash = sha1(input);
  // hash[7] becomes the high byte of data3, so the version ends up in that field's top nibble: C3
  // turns into 53.
  hash[7] = static_cast<std::uint8_t>((hash[7] & 0x0F) | 0x50);
  TraceGuid id;
  id.data1 = std::uint32_t{hash[0]} | (std::uint32_t{hash[1]} << 8) |
             (std::uint32_t{hash[2]} << 16) | (std::uint32_t{hash[3]} << 24);
  id.data2 = static_cast<std::uint16_t>(hash[4] | (hash[5] << 8));
  id.data3 = static_cast<std::uint16_t>(hash[6] | (hash[7] << 8));
  for (std::size_t i = 0; i < 8; ++i) id.data4[i] = hash[8 + i];
  return id;
}

std::vector<std::uint8_t> trace_provider_traits(std::string_view provider) {
  // Room for the size; provider "AB" gives 2 + 2 + 1 = 5 bytes, starting 05 00.
  std::vector<std::uint8_t> blob{0, 0};
  put_text(blob, provider);
  put_size(blob);
  return blob;
}

std::vector<std::uint8_t> trace_event_metadata(std::string_view event,
                                               const std::vector<TraceField>& fields) {
  // Two bytes for the size and one for the tag; event "E" with a field "hr" takes 3 + 2 + 3 + 1 =
  // 9 bytes.
  std::vector<std::uint8_t> blob{0, 0, 0};
  put_text(blob, event);
  for (const TraceField& field : fields) {
    put_text(blob, field.name);
    blob.push_back(static_cast<std::uint8_t>(field.type));
  }
  put_size(blob);
  return blob;
}

const std::vector<TraceField>& environment_error_fields() {
  static const std::vector<TraceField> fields{
      {"hr", TraceFieldType::HexInt32},
      {"foundClientDll", TraceFieldType::Bool32},
      {"foundInstalledRuntime", TraceFieldType::Bool32},
  };
  return fields;
}

}  // namespace tessary::host
