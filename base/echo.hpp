// What a page sent, as the shell's own texts repeat it back (a refused command's name, a reader's
// message quoting the text it stopped at). A page decides how long those parts are, and every
// repetition is a copy the shell makes and a script it evaluates, so only a short head is kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary {

// The most bytes of page text that one of the shell's messages repeats.
inline constexpr std::size_t kMaxEchoedBytes = 256;

// `text` when it is short enough, else its first kMaxEchoedBytes bytes, cut before a UTF-8
// sequence that would be split, followed by "...".
inline std::string echoed(std::string_view text) {
  if (text.size() <= kMaxEchoedBytes) return std::string(text);
  std::size_t end = kMaxEchoedBytes;
  // Continuation bytes (10xxxxxx) belong to the character that started before them.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "...";
}

}  // namespace tessary
