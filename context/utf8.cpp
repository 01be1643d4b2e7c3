/*
 * Checks UTF-8 and repairs it by walking the text one sequence at a time. Both public functions
 * share one decoder step: the check stops at the first bad sequence, the repair replaces it and
 * goes on behind it.
 */
#include "context/utf8.hpp"

namespace tessary {
namespace {

// Length of the valid sequence at `at`, or 0 with `consumed` set to the length of the maximal
// invalid prefix to replace.
std::size_t valid_sequence(std::string_view text, std::size_t at, std::size_t& consumed) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  consumed = 1;
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  // Bounds for the second byte, narrowed below for some leads to shut out overlong forms (E0, F0),
  // surrogates (ED) and values above U+10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    need = 2;
  } else if (lead == 0xED) {
    need = 2, hi = 0x9F;
  } else if (lead == 0xF0) {
    need = 3, lo = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 3;
  } else if (lead == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (at + k >= text.size()) return 0;
    const unsigned char c = byte(at + k);
    if (c < lo || c > hi) return 0;
    // Only the second byte has special bounds.
    lo = 0x80, hi = 0xBF;
    // Counts the bytes accepted so far: E2 82 41 stops with 2, so one U+FFFD replaces E2 82 and
    // "A" survives.
    consumed = k + 1;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t consumed = 0;
    const std::size_t n = valid_sequence(text, i, consumed);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t consumed = 0;
    const std::size_t n = valid_sequence(text, i, consumed);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += consumed;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace tessary
