#include "access/label_glob.hpp"

#include <stdexcept>

namespace tessary::access {
namespace {

// Decodes the character at `pos`. A byte that does not start a well-formed UTF-8 sequence is
// taken as one character of its own, mapped outside the Unicode range so it only ever matches
// itself through a literal, "?" or "*". Overlong forms, surrogates and values past U+10FFFF are
// not well formed: "\xC1\x9B" must not count as "[".
char32_t decode(std::string_view text, std::size_t pos, std::size_t& length) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t extra = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07u;
  } else {
    return 0x110000u + lead;
  }
  if (pos + extra >= text.size()) return 0x110000u + lead;
  for (std::size_t i = 1; i <= extra; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return 0x110000u + lead;
    cp = (cp << 6) | (next & 0x3Fu);
  }
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0x110000u + lead;
  }
  length = extra + 1;
  return cp;
}

}  // namespace

bool LabelGlob::CharSet::contains(char32_t c) const noexcept {
  bool in = false;
  for (const auto& [low, high] : ranges) {
    if (c >= low && c <= high) {
      in = true;
      break;
    }
  }
  return in != negated;
}

LabelGlob LabelGlob::compile(std::string_view pattern) {
  LabelGlob glob;
  glob.source_ = std::string(pattern);
  const std::string_view src = glob.source_;
  std::size_t pos = 0;
  while (pos < src.size()) {
    std::size_t length = 0;
    const char32_t c = decode(src, pos, length);
    if (c == U'*') {
      glob.literal_only_ = false;
      // Consecutive stars mean the same as one.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Kind::AnyRun) {
        glob.tokens_.push_back({Kind::AnyRun});
      }
      pos += length;
    } else if (c == U'?') {
      glob.literal_only_ = false;
      glob.tokens_.push_back({Kind::AnyOne});
      pos += length;
    } else if (c == U'[') {
      glob.literal_only_ = false;
      CharSet set;
      std::size_t p = pos + 1;
      if (p < src.size() && src[p] == '!') {
        set.negated = true;
        ++p;
      }
      bool first = true;
      bool closed = false;
      while (p < src.size()) {
        std::size_t len = 0;
        const char32_t low = decode(src, p, len);
        if (low == U']' && !first) {
          p += len;
          closed = true;
          break;
        }
        first = false;
        p += len;
        char32_t high = low;
        // "a-z" is a range; a "-" before the closing "]" is a member.
        if (p + 1 < src.size() && src[p] == '-' && src[p + 1] != ']') {
          std::size_t high_len = 0;
          high = decode(src, p + 1, high_len);
          p += 1 + high_len;
          if (high < low)
            throw std::invalid_argument("invalid range in label pattern: " + glob.source_);
        }
        set.ranges.emplace_back(low, high);
      }
      if (!closed) throw std::invalid_argument("unclosed [ in label pattern: " + glob.source_);
      glob.tokens_.push_back({Kind::Set, 0, 0, glob.sets_.size()});
      glob.sets_.push_back(std::move(set));
      pos = p;
    } else {
      glob.tokens_.push_back({Kind::Literal, pos, length});
      pos += length;
    }
  }
  return glob;
}

bool LabelGlob::token_matches(const Token& token, std::string_view label, std::size_t pos,
                              std::size_t& advance) const noexcept {
  if (pos >= label.size()) return false;
  switch (token.kind) {
    case Kind::Literal:
      advance = token.length;
      return label.substr(pos, token.length) ==
             std::string_view(source_).substr(token.begin, token.length);
    case Kind::AnyOne:
      decode(label, pos, advance);
      return true;
    case Kind::Set:
      return sets_[token.set].contains(decode(label, pos, advance));
    case Kind::AnyRun:
      break;
  }
  return false;
}

bool LabelGlob::matches(std::string_view label) const noexcept {
  if (literal_only_) return label == source_;
  // Greedy matching that, on a mismatch, lets the last star swallow one more character.
  // Runs in O(label x pattern) at worst; no recursion.
  std::size_t t = 0;
  std::size_t pos = 0;
  std::size_t star_token = tokens_.size();
  std::size_t star_pos = 0;
  while (pos < label.size()) {
    std::size_t advance = 0;
    if (t < tokens_.size() && tokens_[t].kind == Kind::AnyRun) {
      star_token = t++;
      star_pos = pos;
    } else if (t < tokens_.size() && token_matches(tokens_[t], label, pos, advance)) {
      ++t;
      pos += advance;
    } else if (star_token < tokens_.size()) {
      std::size_t skipped = 0;
      decode(label, star_pos, skipped);
      star_pos += skipped;
      pos = star_pos;
      t = star_token + 1;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Kind::AnyRun) ++t;
  return t == tokens_.size();
}

}  // namespace tessary::access
