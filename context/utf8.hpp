// UTF-8 checks and lossy decoding.
#pragma once

#include <string>
#include <string_view>

#include "base/types.hpp"

namespace tessary {

bool is_valid_utf8(std::string_view text);
inline bool is_valid_utf8(const Bytes& bytes) {
  return is_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Replaces every maximal invalid subsequence with U+FFFD (the replacement policy of the
// WHATWG encoding standard).
std::string utf8_lossy(std::string_view text);

}  // namespace tessary
