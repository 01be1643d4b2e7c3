// An absolute URL (RFC 3986) split into its components, as views into the URL's own text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::access {

struct UrlParts {
  std::string_view scheme;  // as written; compare case-insensitively
  std::string_view username;
  std::string_view password;
  std::string_view host;          // as written, without the brackets of an IP literal
  std::string_view port;          // empty when absent or equal to the scheme's default port
  std::string_view written_port;  // as written, even when it is the default port
  std::string_view path;      // "/" for an empty path of a special scheme (http, https, ws, ...)
  std::string_view query;     // without the "?"
  std::string_view fragment;  // without the "#"
  bool has_authority = false;
};

// Splits `url`, which must be absolute (have a scheme). Returns nothing for text that is not a
// valid absolute URI. The views stay valid as long as `url`'s storage does.
std::optional<UrlParts> split_url(std::string_view url);

// The text of `url` after syntax-based normalisation (RFC 3986, 6.2.2): scheme, host and
// escapes in their usual case, unreserved characters unescaped, dot segments removed; an empty
// path of a special scheme's URL with a host written as "/". Nothing when `url` does not split.
std::optional<std::string> normalize_url(std::string_view url);

bool is_special_scheme(std::string_view scheme);
// "80" for http, "443" for https and so on; empty for schemes without a default port.
std::string_view default_port(std::string_view scheme);

bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

}  // namespace tessary::access
