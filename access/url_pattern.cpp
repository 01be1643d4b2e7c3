/*
 * Compiles a URL pattern into a list of parts per URL component and tests split URLs against those
 * lists. Compilation runs in stages: the source becomes tokens, separators among the tokens mark
 * out a span for each component, and each span, or a default where there is none, becomes
 * literals, groups and wildcards. Matching then takes each component by itself, and all of them
 * must accept their text in full.
 */
#include "access/url_pattern.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace tessary::access {
namespace {

// Escaped is kept apart from Char so that a character written after a backslash is never taken for
// a separator; both end up as literal text.
struct Token {
  enum class Kind { Char, Escaped, Name, Asterisk };
  Kind kind;
  char c = 0;
};
using Tokens = std::vector<Token>;

bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9');
}

[[noreturn]] void fail(std::string_view source, std::string_view why) {
  throw std::invalid_argument("URL pattern " + std::string(source) + ": " + std::string(why));
}

// A colon starts a group only when a name character that is not a digit follows, so ":8080" and
// "://" stay plain characters while ":id" becomes one Name token. The name itself is dropped,
// since matching has no use for it.
Tokens tokenize(std::string_view source) {
  Tokens tokens;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    // Looks at the previous token only. A "?" directly after a group or "*" is therefore refused
    // as a modifier and cannot open the query there, and "**" is refused too.
    const bool after_group = !tokens.empty() && (tokens.back().kind == Token::Kind::Name ||
                                                 tokens.back().kind == Token::Kind::Asterisk);
    if (c == '\\') {
      if (i + 1 == source.size()) fail(source, "trailing backslash");
      tokens.push_back({Token::Kind::Escaped, source[++i]});
    } else if (c == ':' && i + 1 < source.size() && is_name_start(source[i + 1])) {
      std::size_t end = i + 1;
      while (end < source.size() && is_name_char(source[end])) ++end;
      tokens.push_back({Token::Kind::Name});
      i = end - 1;
    } else if (c == '*') {
      if (after_group) fail(source, "modifiers after a group are not supported");
      tokens.push_back({Token::Kind::Asterisk});
    } else if (c == '(' || c == ')' || c == '{' || c == '}') {
      fail(source, "regular-expression and brace groups are not supported");
    } else if ((c == '?' || c == '+') && after_group) {
      fail(source, "modifiers after a group are not supported");
    } else {
      tokens.push_back({Token::Kind::Char, c});
    }
  }
  return tokens;
}

bool is_char(const Token& t, char c) {
  return t.kind == Token::Kind::Char && t.c == c;
}

using Span = std::pair<std::size_t, std::size_t>;  // [first, last) into the token list

// Returns span.second when nothing is found, so callers can use the result directly as the end of
// a component.
std::size_t find_char(const Tokens& tokens, Span span, std::string_view any_of) {
  for (std::size_t i = span.first; i < span.second; ++i) {
    if (tokens[i].kind == Token::Kind::Char && any_of.find(tokens[i].c) != std::string_view::npos) {
      return i;
    }
  }
  return span.second;
}

// Counts down with i one past the tested token, which keeps the unsigned index from wrapping when
// the span starts at 0. Like find_char, it returns span.second for no match.
std::size_t rfind_char(const Tokens& tokens, Span span, char c) {
  for (std::size_t i = span.second; i > span.first; --i) {
    if (is_char(tokens[i - 1], c)) return i - 1;
  }
  return span.second;
}

// The literal text of a span, when it holds no group or wildcard.
std::optional<std::string> literal_text(const Tokens& tokens, Span span) {
  std::string text;
  for (std::size_t i = span.first; i < span.second; ++i) {
    if (tokens[i].kind != Token::Kind::Char && tokens[i].kind != Token::Kind::Escaped) {
      return std::nullopt;
    }
    text.push_back(tokens[i].c);
  }
  return text;
}

bool starts_with_ignore_case(std::string_view text, std::size_t pos, std::string_view literal,
                             bool ignore_case) {
  if (pos + literal.size() > text.size()) return false;
  const std::string_view piece = text.substr(pos, literal.size());
  return ignore_case ? equals_ignore_ascii_case(piece, literal) : piece == literal;
}

}  // namespace

// reach[p] is 1 when the parts so far can consume exactly the first p characters. A component
// without parts leaves only reach[0] set, so it accepts empty text and nothing else; this is how
// an omitted port demands the default port.
bool UrlPattern::Component::matches(std::string_view text) const {
  // Positions of `text` reachable after each part; O(parts x length), no backtracking.
  const std::size_t n = text.size();
  std::vector<char> reach(n + 1, 0);
  std::vector<char> next(n + 1, 0);
  reach[0] = 1;
  for (const Part& part : parts) {
    std::fill(next.begin(), next.end(), 0);
    switch (part.kind) {
      case Part::Kind::Literal:
        for (std::size_t p = 0; p + part.text.size() <= n; ++p) {
          if (reach[p] && starts_with_ignore_case(text, p, part.text, ignore_case)) {
            next[p + part.text.size()] = 1;
          }
        }
        break;
      case Part::Kind::Wildcard: {
        // A wildcard may take nothing or cross delimiters, so every position from the earliest
        // reachable one onward becomes reachable. If none is reachable, the fill range is empty.
        const auto first = std::find(reach.begin(), reach.end(), 1);
        std::fill(next.begin() + (first - reach.begin()), next.end(), 1);
        break;
      }
      case Part::Kind::Group: {
        // A group takes one or more characters, none of them the delimiter. open tells whether
        // position i - 1 is a possible start or already inside the group. For "a.b" with delimiter
        // "." and only position 0 reachable, "a" sets next[1], the dot closes the group, and
        // positions 2 and 3 stay 0.
        bool open = reach[0] != 0;
        for (std::size_t i = 1; i <= n; ++i) {
          const bool ok = open && (delimiter == 0 || text[i - 1] != delimiter);
          next[i] = ok ? 1 : 0;
          open = ok || reach[i];
        }
        break;
      }
    }
    reach.swap(next);
  }
  return reach[n] != 0;
}

UrlPattern UrlPattern::compile(std::string_view source) {
  UrlPattern pattern;
  pattern.source_ = std::string(source);
  const Tokens tokens = tokenize(source);
  const std::size_t end = tokens.size();

  std::size_t scheme_end = end;
  // Writing the bound as i + 2 < end avoids the unsigned wrap that end - 2 would give for very
  // short patterns.
  for (std::size_t i = 0; i + 2 < end; ++i) {
    if (is_char(tokens[i], ':') && is_char(tokens[i + 1], '/') && is_char(tokens[i + 2], '/')) {
      scheme_end = i;
      break;
    }
  }
  if (scheme_end == end || scheme_end == 0) fail(source, "must have the form protocol://host...");

  std::array<std::optional<Span>, Count> spans;
  spans[Protocol] = Span{0, scheme_end};

  const std::size_t authority_first = scheme_end + 3;
  const std::size_t authority_end = find_char(tokens, {authority_first, end}, "/?#");
  Span hostport{authority_first, authority_end};
  // The last "@" ends the user information, so an earlier one belongs to the username or password.
  const std::size_t at = rfind_char(tokens, hostport, '@');
  if (at != authority_end) {
    const Span userinfo{authority_first, at};
    const std::size_t colon = find_char(tokens, userinfo, ":");
    spans[Username] = Span{userinfo.first, colon};
    if (colon != userinfo.second) spans[Password] = Span{colon + 1, userinfo.second};
    hostport.first = at + 1;
  }
  std::size_t host_end = hostport.second;
  if (hostport.first < hostport.second && is_char(tokens[hostport.first], '[')) {
    const std::size_t close = find_char(tokens, hostport, "]");
    if (close == hostport.second) fail(source, "unclosed [ in the hostname");
    // The brackets stay out of the span because UrlParts::host carries none: "[::1]:8080" gives
    // the host "::1" and the port "8080".
    spans[Hostname] = Span{hostport.first + 1, close};
    host_end = close + 1;
    if (host_end < hostport.second && !is_char(tokens[host_end], ':')) {
      fail(source, "unexpected text after the hostname");
    }
  } else {
    host_end = rfind_char(tokens, hostport, ':');
    spans[Hostname] = Span{hostport.first, host_end};
  }
  if (host_end < hostport.second) spans[Port] = Span{host_end + 1, hostport.second};

  std::size_t pos = authority_end;
  if (pos < end && is_char(tokens[pos], '/')) {
    const std::size_t path_end = find_char(tokens, {pos, end}, "?#");
    spans[Pathname] = Span{pos, path_end};
    pos = path_end;
  }
  if (pos < end && is_char(tokens[pos], '?')) {
    const std::size_t search_end = find_char(tokens, {pos + 1, end}, "#");
    spans[Search] = Span{pos + 1, search_end};
    pos = search_end;
  }
  if (pos < end && is_char(tokens[pos], '#')) spans[Hash] = Span{pos + 1, end};

  const std::optional<std::string> protocol = literal_text(tokens, *spans[Protocol]);
  const bool special = protocol && is_special_scheme(*protocol);

  for (int index = 0; index < Count; ++index) {
    Component& component = pattern.components_[static_cast<std::size_t>(index)];
    component.delimiter = index == Hostname ? '.' : index == Pathname ? '/' : '\0';
    component.ignore_case = index == Protocol || index == Hostname;
    const auto& span = spans[static_cast<std::size_t>(index)];
    if (!span) {
      bool wildcard = index == Username || index == Password || index == Hash;
      if (index == Search) wildcard = !spans[Hash];
      if (index == Pathname) wildcard = !spans[Search] && !spans[Hash];
      if (wildcard) {
        component.parts.push_back({Part::Kind::Wildcard, {}});
      } else if (index == Pathname && special) {
        component.parts.push_back({Part::Kind::Literal, "/"});
      }
      continue;
    }
    if (index == Port && protocol) {
      const auto port = literal_text(tokens, *span);
      if (port && *port == default_port(*protocol)) continue;  // same as no port
    }
    for (std::size_t i = span->first; i < span->second; ++i) {
      const Token& token = tokens[i];
      if (token.kind == Token::Kind::Name) {
        component.parts.push_back({Part::Kind::Group, {}});
      } else if (token.kind == Token::Kind::Asterisk) {
        component.parts.push_back({Part::Kind::Wildcard, {}});
      } else if (!component.parts.empty() && component.parts.back().kind == Part::Kind::Literal) {
        component.parts.back().text.push_back(token.c);
      } else {
        component.parts.push_back({Part::Kind::Literal, std::string(1, token.c)});
      }
    }
  }
  return pattern;
}

bool UrlPattern::matches(const UrlParts& url) const {
  // Without this check, a pattern with "*" for protocol and host would accept "mailto:x", as
  // wildcards also match empty components.
  if (!url.has_authority) return false;
  return components_[Protocol].matches(url.scheme) && components_[Username].matches(url.username) &&
         components_[Password].matches(url.password) && components_[Hostname].matches(url.host) &&
         components_[Port].matches(url.port) && components_[Pathname].matches(url.path) &&
         components_[Search].matches(url.query) && components_[Hash].matches(url.fragment);
}

bool UrlPattern::matches(std::string_view url) const {
  const auto parts = split_url(url);
  return parts && matches(*parts);
}

}  // namespace tessary::access
