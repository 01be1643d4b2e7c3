// Self-describing (TraceLogging-style) event-tracing records: the provider id derived from the
// provider's name, and the metadata blobs that name the provider, the event and its fields. The
// Windows loader writes one such event when a web view environment cannot be created; a trace
// session that knows only the provider's name can enable and decode it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::host {

struct TraceGuid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};
  bool operator==(const TraceGuid&) const = default;
};

using Sha1 = std::function<std::array<std::uint8_t, 20>(const std::vector<std::uint8_t>&)>;

// The provider id of a name: SHA-1 over the event-source namespace and the upper-cased name in
// UTF-16 big-endian, the first 16 bytes with the version nibble set to 5, read as a GUID's
// little-endian fields.
TraceGuid trace_provider_id(std::string_view name, const Sha1& sha1);

// Field types of the self-describing format (input types).
enum class TraceFieldType : std::uint8_t { Int32 = 7, UInt32 = 8, Bool32 = 13, HexInt32 = 20 };
struct TraceField {
  std::string_view name;
  TraceFieldType type;
};

// The provider traits: a 16-bit total size, then the name, NUL-terminated.
std::vector<std::uint8_t> trace_provider_traits(std::string_view provider);
// The event metadata: a 16-bit total size, a tag byte (0), the event name NUL-terminated, then per
// field its name NUL-terminated and its type byte.
std::vector<std::uint8_t> trace_event_metadata(std::string_view event,
                                               const std::vector<TraceField>& fields);

inline constexpr std::string_view kLoaderTraceProvider = "Microsoft.MSEdgeWebView.Loader";
inline constexpr std::string_view kEnvironmentErrorEvent = "CreateWebViewEnvironmentError";
// Fields of that event, in order: the failing result, whether the runtime's client library could
// be loaded, whether an installed runtime was found.
const std::vector<TraceField>& environment_error_fields();

}  // namespace tessary::host
