// Holds the hosts' decision of which requests the shell answers against the gate's origin
// classifier. A page at an address the handler leaves to the network is served by whatever answers
// there, so it must never be classified as the local origin and get its grants. Input: one URL,
// checked as given and in its normalised form (the engine reports normalised URLs).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "access/origin.hpp"
#include "access/url_parts.hpp"
#include "host/shell_address.hpp"

using namespace tessary;

namespace {

// The Windows form, which the pipe host shares: the two whose handlers decide by address.
const access::OriginClassifier& classifier() {
  static const access::OriginClassifier instance{access::LocalOriginForm{}};
  return instance;
}

void check(std::string_view url) {
  if (host::shell_address_of(url) == host::ShellAddress::Network && classifier().is_local(url)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  check(url);
  if (auto normalized = access::normalize_url(url)) check(*normalized);
  return 0;
}
