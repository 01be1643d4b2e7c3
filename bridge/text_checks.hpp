// Small checks and conversions on page-supplied text: header values, decimal ids, MIME types,
// percent-encoding and UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::bridge {

// Every byte is a tab or lies in 0x20..0x7E.
bool is_visible_header_value(std::string_view value);
// An unsigned 32-bit decimal number, optionally with one leading plus sign.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);
// An HTTP token (RFC 9110 tchar), non-empty: the form of a header name.
bool is_http_token(std::string_view text);
// A value HTTP allows in a header field: no NUL, CR, LF or other control byte except tab.
bool is_valid_header_value(std::string_view value);
// "type/subtype" in lower case when `value` is a valid MIME type (parameters allowed).
std::optional<std::string> mime_essence(std::string_view value);
// Decodes %XX escapes; other bytes, and a % not followed by two hex digits, stay as they are.
std::string percent_decode(std::string_view text);
// Replaces each maximal invalid UTF-8 subsequence with U+FFFD.
std::string utf8_lossy(std::string_view text);
// The command key of an ipc URL: the path without its leading "/", up to any "?" or "#",
// percent-decoded and read as UTF-8.
std::string command_key_from_url(std::string_view url);
// True when `url` is an absolute URL (has a scheme; http-like schemes need a host).
bool is_absolute_url(std::string_view url);
// "scheme://host[:port]" of an absolute URL in lower case, or empty when it is not one.
std::string origin_of_url(std::string_view url);

// Nesting limit for JSON that a page sends. Deeper values are refused before parsing, because
// copying or writing such a value recurses once per level and would exhaust the stack.
inline constexpr std::size_t kMaxJsonDepth = 512;
// True when no array or object in `json` nests deeper than kMaxJsonDepth (strings are skipped).
bool json_depth_within_limit(std::string_view json);

}  // namespace tessary::bridge
