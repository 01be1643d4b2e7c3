// Fuzz inputs carry their fields one per line; a missing field reads as empty.
#pragma once

#include <string_view>

namespace tessary::fuzz {

// The text before the first newline of `rest`; `rest` keeps what follows that newline.
inline std::string_view next_line(std::string_view& rest) {
  const auto newline = rest.find('\n');
  const std::string_view line = rest.substr(0, newline);
  rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
  return line;
}

}  // namespace tessary::fuzz
