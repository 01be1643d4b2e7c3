/*
 * Reads a version text into its numbers and its pre-release and build parts, and writes it back.
 * Parsing peels the optional parts off the end before it splits the numeric core, and each piece
 * is checked on the way. Any violation throws through one helper that quotes the whole input, so a
 * caller gets either a complete value or an exception.
 */
#include "context/semver.hpp"

#include <stdexcept>
#include <string>

namespace tessary {
namespace {

[[noreturn]] void fail(std::string_view text, const char* why) {
  throw std::invalid_argument("invalid version \"" + std::string(text) + "\": " + why);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::uint64_t parse_number(std::string_view whole, std::string_view part) {
  if (part.empty()) fail(whole, "empty version number");
  // A single "0" is fine, "01" is not.
  if (part.size() > 1 && part[0] == '0') fail(whole, "leading zero in version number");
  std::uint64_t value = 0;
  for (char c : part) {
    if (!is_digit(c)) fail(whole, "version number is not a number");
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap: after 1844674407370955161 a digit 5
    // still fits and gives UINT64_MAX, while a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) fail(whole, "version number too large");
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated identifiers of a pre-release or build part.
void check_identifiers(std::string_view whole, std::string_view part, bool numeric_rule) {
  if (part.empty()) fail(whole, "empty identifier");
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = part.find('.', start);
    const std::string_view id =
        part.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches a leading, doubled or trailing dot; after "a." the next identifier starts at the end
    // of the text and is empty.
    if (id.empty()) fail(whole, "empty identifier");
    bool numeric = true;
    for (char c : id) {
      if (!is_ident_char(c)) fail(whole, "invalid character in identifier");
      numeric = numeric && is_digit(c);
    }
    // With the rule on, "01" is refused but "0" and "01a" pass. Build parts are checked with it
    // off, so "+01" is valid.
    if (numeric_rule && numeric && id.size() > 1 && id[0] == '0') {
      fail(whole, "leading zero in numeric identifier");
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
}

}  // namespace

SemVer SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view rest = text;
  // The build part goes first because it may itself hold a "-": in "1.2.3+a-b" there is no
  // pre-release.
  const std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    check_identifiers(text, v.build, false);
    rest = rest.substr(0, plus);
  }
  const std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    v.pre_release = std::string(rest.substr(dash + 1));
    check_identifiers(text, v.pre_release, true);
    rest = rest.substr(0, dash);
  }
  const std::size_t d1 = rest.find('.');
  const std::size_t d2 = d1 == std::string_view::npos ? d1 : rest.find('.', d1 + 1);
  if (d1 == std::string_view::npos || d2 == std::string_view::npos) {
    fail(text, "expected major.minor.patch");
  }
  v.major = parse_number(text, rest.substr(0, d1));
  v.minor = parse_number(text, rest.substr(d1 + 1, d2 - d1 - 1));
  v.patch = parse_number(text, rest.substr(d2 + 1));
  return v;
}

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // An empty field means the part was absent, since parse refuses a bare "-" or "+".
  if (!pre_release.empty()) out += "-" + pre_release;
  if (!build.empty()) out += "+" + build;
  return out;
}

}  // namespace tessary
