#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;
  // Throws std::invalid_argument on a malformed version text.
  static SemVer parse(std::string_view text);
  std::string to_string() const;
  bool operator==(const SemVer&) const = default;
};

}  // namespace tessary
