// Compiles hostile label globs and URL patterns and matches them against hostile text.
// Input: pattern and subject separated by the first newline; the first byte picks the kind.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "access/label_glob.hpp"
#include "access/url_pattern.hpp"
#include "fuzz/input_lines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool url_kind = (data[0] & 1) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view pattern = tessary::fuzz::next_line(rest);
  const std::string_view subject = rest;
  try {
    if (url_kind) {
      (void)tessary::access::UrlPattern::compile(pattern).matches(subject);
    } else {
      const auto glob = tessary::access::LabelGlob::compile(pattern);
      (void)glob.matches(subject);
      // A pattern without special characters matches itself.
      if (pattern.find_first_of("*?[") == std::string_view::npos && !glob.matches(pattern)) {
        __builtin_trap();
      }
    }
  } catch (const std::invalid_argument&) {
    // Refusing a malformed pattern is the expected answer.
  }
  return 0;
}
