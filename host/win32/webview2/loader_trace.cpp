/*
 * Reports failed environment creations as self-describing events to Windows event tracing. The
 * first report registers the provider and builds the event's metadata, which later ones reuse.
 * Each report then checks for a listener and sends the provider traits, the metadata and three
 * values as one event. Failures on the way stay silent, so tracing does not affect the caller's
 * result.
 */
#include "host/win32/webview2/loader_trace.hpp"

// windows.h first: the headers below build on it.
#include <bcrypt.h>
#include <evntprov.h>

#include "host/win32/policy/trace_event.hpp"
#include "host/win32/webview2/system_function.hpp"

namespace tessary::host::win32 {
namespace {

// The digest stays all zeros when the algorithm or the hash object cannot be created.
std::array<std::uint8_t, 20> sha1(const std::vector<std::uint8_t>& data) {
  std::array<std::uint8_t, 20> digest{};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0)))
    return digest;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
    BCryptHashData(hash, const_cast<PUCHAR>(data.data()), static_cast<ULONG>(data.size()), 0);
    BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return digest;
}

// The provider, registered once for the life of the process.
struct Provider {
  // Zero means registration failed, and trace_environment_error then returns early.
  REGHANDLE handle = 0;
  // Kept after registration because each event sends these bytes as its first block.
  std::vector<std::uint8_t> traits;
  Provider() {
    const TraceGuid id = trace_provider_id(kLoaderTraceProvider, sha1);
    GUID guid{id.data1, id.data2, id.data3, {}};
    for (std::size_t i = 0; i < 8; ++i) guid.Data4[i] = id.data4[i];
    if (EventRegister(&guid, nullptr, nullptr, &handle) != ERROR_SUCCESS) {
      handle = 0;
      return;
    }
    traits = trace_provider_traits(kLoaderTraceProvider);
    // Provider traits name the provider to trace consumers (Windows 8 and later).
    using SetInformation = ULONG(WINAPI*)(REGHANDLE, int, PVOID, ULONG);
    if (auto set = system_function<SetInformation>(L"advapi32.dll", "EventSetInformation")) {
      set(handle, 2 /* EventProviderSetTraits */, traits.data(), static_cast<ULONG>(traits.size()));
    }
  }
};

}  // namespace

void trace_environment_error(HRESULT result, bool found_client_dll, bool found_installed_runtime) {
  static Provider provider;
  if (!provider.handle) return;
  static const std::vector<std::uint8_t> metadata =
      trace_event_metadata(kEnvironmentErrorEvent, environment_error_fields());
  // Self-describing events travel on channel 11; level 2 is an error.
  EVENT_DESCRIPTOR descriptor{};
  descriptor.Channel = 11;
  descriptor.Level = 2;
  // Without a listening session the event is not assembled at all.
  if (!EventEnabled(provider.handle, &descriptor)) return;
  // The data descriptors store addresses, not values, so these locals must live until the write.
  // The flags are widened to four bytes.
  const UINT32 code = static_cast<UINT32>(result);
  const INT32 dll = found_client_dll ? 1 : 0;
  const INT32 runtime = found_installed_runtime ? 1 : 0;
  EVENT_DATA_DESCRIPTOR data[5];
  EventDataDescCreate(&data[0], provider.traits.data(), static_cast<ULONG>(provider.traits.size()));
  // Set after EventDataDescCreate, which clears the field; the mark separates descriptive blocks
  // from values.
  data[0].Reserved = 2;  // EVENT_DATA_DESCRIPTOR_TYPE_PROVIDER_METADATA
  EventDataDescCreate(&data[1], metadata.data(), static_cast<ULONG>(metadata.size()));
  data[1].Reserved = 1;  // EVENT_DATA_DESCRIPTOR_TYPE_EVENT_METADATA
  // The values follow in the order in which the metadata describes the fields.
  EventDataDescCreate(&data[2], &code, sizeof code);
  EventDataDescCreate(&data[3], &dll, sizeof dll);
  EventDataDescCreate(&data[4], &runtime, sizeof runtime);
  EventWriteTransfer(provider.handle, &descriptor, nullptr, nullptr, 5, data);
}

}  // namespace tessary::host::win32
