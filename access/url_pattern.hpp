// URL patterns for grants to remote pages, a subset of the WHATWG URL Pattern syntax.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "access/url_parts.hpp"

namespace tessary::access {

// Supported: the string form "protocol://[username[:password]@]hostname[:port][/pathname]
// [?search][#hash]". Within each component:
//   literal text   matches itself (protocol and hostname ignore ASCII case, as URLs do)
//   :name          a named group: one or more characters, not crossing the component's
//                  segment delimiter ("." in the hostname, "/" in the pathname, none elsewhere)
//   *              a wildcard: any run of characters, including none
//   \c             the character c taken literally
// A ":" followed by a letter, "_" or "$" always starts a named group, so a literal password that
// begins with one of those is written "user:\pass".
// Components left out of the text: username, password, search and hash match anything; the
// pathname matches anything unless a search or hash follows (then it is "/" for special schemes
// and empty otherwise); the search is empty when only a hash follows; the port must be the
// default port. A literal port equal to the scheme's default is the same as no port.
// Not supported, and refused with std::invalid_argument: regular-expression groups "(...)",
// groups in braces "{...}", the modifiers "?", "+" and "*" after a group, relative patterns, and
// patterns without "://".
// Page URLs are matched as written, without percent-decoding or IDNA processing.
class UrlPattern {
 public:
  static UrlPattern compile(std::string_view source);

  bool matches(const UrlParts& url) const;
  bool matches(std::string_view url) const;  // false for text that is not an absolute URL
  const std::string& source() const { return source_; }

 private:
  struct Part {
    enum class Kind { Literal, Group, Wildcard };
    Kind kind;
    std::string text;  // Literal only
  };
  struct Component {
    std::vector<Part> parts;
    char delimiter = 0;
    bool ignore_case = false;
    bool matches(std::string_view text) const;
  };
  enum Index { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash, Count };

  std::string source_;
  std::array<Component, Count> components_;
};

}  // namespace tessary::access
