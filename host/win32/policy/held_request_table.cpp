#include "host/win32/policy/held_request_table.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

namespace tessary::host::win32 {

namespace {

// A Content-Length of digits; one too large to count is as large as can be, so that the
// request is let go of first rather than counted as nothing.
std::uint64_t announced_length(const HttpHeaders& headers) {
  const std::string* header = find_header(headers, "Content-Length");
  if (!header) return 0;
  std::string_view text = *header;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (kMax - digit) / 10) return kMax;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::uint64_t held_request_bytes(const HttpHeaders& headers,
                                 std::optional<std::uint64_t> stream_size, std::uint64_t read) {
  return std::max({announced_length(headers), stream_size.value_or(0), read});
}

}  // namespace tessary::host::win32
