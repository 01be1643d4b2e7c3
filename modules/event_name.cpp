/*
 * Event names are checked character by character: plain ASCII is accepted directly, and anything
 * else is decoded from UTF-8 and looked up in a table of letter and digit ranges. The table is
 * built at compile time as sorted, disjoint ranges, which the binary search depends on. The
 * decoder moves the position only once a character has been read whole.
 */
#include "modules/event_name.hpp"

#include <algorithm>
#include <array>

namespace tessary::modules {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

constexpr Range kUnsorted[] = {
#include "unicode_alnum_ranges.inc"
};

// The data files list ranges grouped by category and the two properties overlap (letter numbers
// are both), so sort and merge once at compile time.
struct Table {
  std::array<Range, std::size(kUnsorted)> ranges{};
  std::size_t count = 0;
};
constexpr Table kTable = [] {
  std::array<Range, std::size(kUnsorted)> sorted{};
  std::copy(std::begin(kUnsorted), std::end(kUnsorted), sorted.begin());
  std::sort(sorted.begin(), sorted.end(), [](Range a, Range b) { return a.first < b.first; });
  Table table;
  for (const Range& r : sorted) {
    // The + 1 also joins ranges that only touch: 10-19 followed by 20-25 becomes 10-25. Taking the
    // larger end keeps 10-19 intact when 12-15 follows.
    if (table.count > 0 && r.first <= table.ranges[table.count - 1].last + 1) {
      table.ranges[table.count - 1].last = std::max(table.ranges[table.count - 1].last, r.last);
    } else {
      table.ranges[table.count++] = r;
    }
  }
  return table;
}();

// Decodes one UTF-8 sequence at `pos`; returns false on any malformed, overlong or surrogate form.
bool decode(std::string_view text, std::size_t& pos, char32_t& out) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    out = lead;
    ++pos;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return false;
  }
  if (pos + length > text.size()) return false;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) return false;
    value = (value << 6) | (c & 0x3Fu);
  }
  // Indexed by sequence length, this is the smallest value that needs that many bytes. C0 80
  // decodes to 0, below 0x80, so it is refused as overlong.
  constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  out = value;
  pos += length;
  return true;
}

}  // namespace

bool is_unicode_alphanumeric(char32_t code_point) {
  const auto* begin = kTable.ranges.data();
  const auto* end = begin + kTable.count;
  // Finds the first range starting after the code point, so the only candidate is the one before
  // it. With ranges 10-19 and 30-39, 25 lands on the second, and 25 > 19 makes the answer false.
  const auto* it =
      std::upper_bound(begin, end, code_point, [](char32_t cp, Range r) { return cp < r.first; });
  return it != begin && code_point <= (it - 1)->last;
}

bool is_valid_event_name(std::string_view name) {
  std::size_t pos = 0;
  while (pos < name.size()) {
    const char c = name[pos];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '/' || c == ':' || c == '_') {
      ++pos;
      continue;
    }
    char32_t cp = 0;
    if (!decode(name, pos, cp) || !is_unicode_alphanumeric(cp)) return false;
  }
  return true;
}

}  // namespace tessary::modules
