// The per-process invoke key. It is never logged or written anywhere but the post-message script.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "bridge/scripts.hpp"
#include "bridge/z85.hpp"

#ifdef _WIN32
// windows.h first: bcrypt.h relies on its types.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on
#else
#include <sys/random.h>

#include <cerrno>
#endif

namespace tessary::bridge {
namespace {

constexpr std::size_t kKeyBytes = 16;

#ifdef _WIN32
using ProcessPrngFn = BOOL(WINAPI*)(PBYTE, SIZE_T);

void fill_random(std::array<std::uint8_t, kKeyBytes>& bytes) {
  // ProcessPrng is the system's own source since Windows 10; older systems only have
  // BCryptGenRandom, which draws from the same generator.
  if (HMODULE module =
          LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    auto process_prng = reinterpret_cast<ProcessPrngFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "ProcessPrng")));
    if (process_prng != nullptr && process_prng(bytes.data(), bytes.size())) return;
  }
  if (BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    throw std::runtime_error("the system's random source failed");
  }
}
#else
void fill_random(std::array<std::uint8_t, kKeyBytes>& bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system's random source failed");
    }
    filled += static_cast<std::size_t>(got);
  }
}
#endif

}  // namespace

std::string generate_invoke_key() {
  std::array<std::uint8_t, kKeyBytes> bytes{};
  fill_random(bytes);
  return *z85_encode(bytes);
}

}  // namespace tessary::bridge
