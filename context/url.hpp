// Absolute URL parsing and normalisation, for start addresses and origins.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary {

struct AbsoluteUrl {
  std::string scheme;  // lower case
  std::string host;    // lower case; IPv6 literals keep their brackets
  std::string port;    // as written; empty when absent
  std::string text;    // the normalised URL text
};

// Parses `text` as an absolute URL (one with a scheme). Returns nothing for a relative
// reference or text that is not a URL. For http and https a host is required and an empty
// path is written as "/".
std::optional<AbsoluteUrl> parse_absolute_url(std::string_view text);

// "scheme://host[:port]", leaving out the scheme's default port.
std::string origin_of(const AbsoluteUrl& url);

}  // namespace tessary
