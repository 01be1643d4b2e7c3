/*
 * Scans text byte by byte to check header values, numbers, MIME types, URLs and JSON nesting, and
 * to decode percent escapes and UTF-8. Refusals come back as false, an empty optional or an empty
 * string, while the two decoders take any bytes. The absolute-URL check and the origin share
 * parse_url, which builds on access::split_url; command_key_from_url cuts the URL itself and then
 * chains percent_decode into utf8_lossy. No state is kept between calls.
 */
#include "bridge/text_checks.hpp"

#include <array>

#include "access/url_parts.hpp"

namespace tessary::bridge {
namespace {

// Changes A to Z alone, so the bytes of multi-byte UTF-8 characters pass through and the locale
// has no influence.
char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_tchar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Compares exactly, so the scheme must already be in lower case, as parse_url passes it. A file
// URL may lack a host, and so may schemes outside the list.
bool needs_host(std::string_view scheme) {
  static constexpr std::array<std::string_view, 6> kSpecial = {"http", "https", "ws",
                                                               "wss",  "ftp",   "file"};
  for (auto special : kSpecial) {
    if (special == scheme) return scheme != "file";
  }
  return false;
}

struct ParsedUrl {
  std::string scheme;
  std::string host;
  // Kept as text; origin_of_url adds it when it is neither empty nor the default of http or https.
  std::string port;
};

std::optional<ParsedUrl> parse_url(std::string_view url) {
  const auto parts = access::split_url(url);
  if (!parts) return std::nullopt;
  ParsedUrl parsed{lower(parts->scheme), lower(parts->host), std::string(parts->written_port)};
  if (needs_host(parsed.scheme) && parsed.host.empty()) return std::nullopt;
  return parsed;
}

}  // namespace

bool is_visible_header_value(std::string_view value) {
  for (char c : value) {
    // Bytes from 0x80 up are refused whether char is signed (negative, so below 0x20) or unsigned
    // (above 0x7E).
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

std::optional<std::uint32_t> parse_u32_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Tested after the sign is removed, so a lone + is refused like empty text.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps the 64-bit sum from overflowing on long input: 4294967295
    // passes, 4294967296 does not.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool is_http_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_tchar(c)) return false;
  }
  return true;
}

bool is_valid_header_value(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t') continue;
    // Bytes from 0x80 up pass here, unlike in is_visible_header_value; the unsigned copy keeps
    // them from comparing as negative.
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// Parameters are checked but not returned: "Text/HTML; charset=utf-8" gives "text/html". One
// malformed parameter refuses the whole value, and so does a space on either side of its equals
// sign.
std::optional<std::string> mime_essence(std::string_view value) {
  value = trim_ows(value);
  const auto params = value.find(';');
  const std::string_view essence = trim_ows(value.substr(0, params));
  const auto slash = essence.find('/');
  if (slash == std::string_view::npos || !is_http_token(essence.substr(0, slash)) ||
      !is_http_token(essence.substr(slash + 1))) {
    return std::nullopt;
  }
  // Parameters: name=token or name="quoted", separated by semicolons.
  std::string_view rest = params == std::string_view::npos ? "" : value.substr(params);
  // Each round starts at a semicolon; the last check in the body guarantees that for the next
  // round.
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the ';'
    rest = trim_ows(rest);
    // A trailing semicolon with nothing after it is accepted.
    if (rest.empty()) break;
    const auto eq = rest.find('=');
    if (eq == std::string_view::npos || !is_http_token(rest.substr(0, eq))) return std::nullopt;
    rest.remove_prefix(eq + 1);
    std::size_t end = 0;
    if (!rest.empty() && rest.front() == '"') {
      end = 1;
      while (end < rest.size() && rest[end] != '"') end += rest[end] == '\\' ? 2 : 1;
      // A backslash skips two bytes, so end can land past the text; that case and a missing
      // closing quote are both refused here.
      if (end >= rest.size()) return std::nullopt;
      ++end;
    } else {
      while (end < rest.size() && is_tchar(rest[end])) ++end;
      if (end == 0) return std::nullopt;
    }
    rest = trim_ows(rest.substr(end));
    if (!rest.empty() && rest.front() != ';') return std::nullopt;
  }
  return lower(essence);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      // Steps over both digits, so decoded output is not decoded again: %2541 becomes %41.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string utf8_lossy(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t need = 0;
    // Bounds for the second byte. The narrowed ranges below refuse overlong forms (E0, F0),
    // surrogates (ED) and values above U+10FFFF (F4).
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      out.push_back(text[i++]);
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = 1;
    for (; j <= need && i + j < text.size(); ++j) {
      const auto byte = static_cast<unsigned char>(text[i + j]);
      const unsigned char lo = j == 1 ? low : 0x80;
      const unsigned char hi = j == 1 ? high : 0xBF;
      if (byte < lo || byte > hi) break;
    }
    if (j == need + 1) {
      out.append(text.substr(i, need + 1));
    } else {
      out.append(kReplacement);  // the maximal invalid subpart ends before byte j
    }
    // On failure this skips the lead and the continuation bytes that fitted, so the offending byte
    // is examined again as a lead: E2 82 41 becomes U+FFFD followed by "A".
    i += j == need + 1 ? need + 1 : j;
  }
  return out;
}

std::string command_key_from_url(std::string_view url) {
  std::string_view rest = url;
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
    const auto path_start = rest.find_first_of("/?#");
    rest = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
  }
  // The query is cut before decoding, so an escaped question mark stays in the key: a%3Fb?x gives
  // a?b.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return utf8_lossy(percent_decode(rest));
}

bool is_absolute_url(std::string_view url) {
  return parse_url(url).has_value();
}

std::string origin_of_url(std::string_view url) {
  const auto parsed = parse_url(url);
  if (!parsed) return {};
  std::string origin = parsed->scheme + "://" + parsed->host;
  const bool default_port = (parsed->scheme == "http" && parsed->port == "80") ||
                            (parsed->scheme == "https" && parsed->port == "443");
  if (!parsed->port.empty() && !default_port) origin += ":" + parsed->port;
  return origin;
}

// Counts opening and closing brackets without checking that they pair up or that the text is valid
// JSON; a stray closer at depth 0 is ignored, which keeps the unsigned counter from wrapping.
bool json_depth_within_limit(std::string_view json) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The 512th open level passes and the 513th is refused.
      if (++depth > kMaxJsonDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace tessary::bridge
