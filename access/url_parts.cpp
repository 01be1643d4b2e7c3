#include "access/url_parts.hpp"

// Boost.URL is compiled from its headers into this file, the only one that uses it (its parsing
// rules are defined outside the header-only declarations, so a second file would define them
// twice). Its functions are declared inline so that only the ones called here stay: compiled the
// usual way, its stream-output functions would pull the whole stream and locale library into
// the statically linked Windows program (about 500 KB). <iostream>, which one of its sources
// includes without using it, is skipped for the same reason: its static initialiser alone would
// do the same.
#include <cstddef>
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1
#endif
#define BOOST_URL_DECL inline
#include <boost/url/src.hpp>

namespace tessary::access {
namespace {

struct SchemePort {
  std::string_view scheme;
  std::string_view port;
};
constexpr SchemePort special_schemes[] = {
    {"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}, {"ftp", "21"}, {"file", ""},
};

template <class View>
std::string_view view(const View& text) {
  return {text.data(), text.size()};
}

// True when `text` is not empty and holds only characters a URI may hold at all (RFC 3986:
// unreserved, reserved and "%"). Anything else is refused before parsing, which also keeps
// control bytes away from the parser.
bool holds_only_uri_characters(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
    if (std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_special_scheme(std::string_view scheme) {
  for (const auto& s : special_schemes) {
    if (equals_ignore_ascii_case(s.scheme, scheme)) return true;
  }
  return false;
}

std::string_view default_port(std::string_view scheme) {
  for (const auto& s : special_schemes) {
    if (equals_ignore_ascii_case(s.scheme, scheme)) return s.port;
  }
  return {};
}

namespace {

// A parse of a URL that reads a host such as "10.1.2.3.nip.io" whole. The parser takes the
// leading "10.1.2.3" for an IPv4 address and cannot go back, leaving ".nip.io" as a rootless
// path; yet the whole is a valid name. With the host's first digit replaced by a letter it reads
// as a name, and every part keeps its place, so the parts are read from that stand-in and mapped
// back onto the caller's text.
class WholeParse {
 public:
  explicit WholeParse(std::string_view url)
      : url_(url), parsed_(boost::urls::parse_uri(to_boost(url))) {
    if (!parsed_ || parsed_->host_type() != boost::urls::host_type::ipv4) return;
    const auto path = parsed_->encoded_path();
    if (path.empty() || path.front() == '/') return;
    host_at_ = static_cast<std::size_t>(parsed_->encoded_host().data() - url.data());
    stand_in_ = std::string(url);
    stand_in_[host_at_] = 'a';
    parsed_ = boost::urls::parse_uri(to_boost(stand_in_));
  }
  WholeParse(const WholeParse&) = delete;
  WholeParse& operator=(const WholeParse&) = delete;

  explicit operator bool() const { return parsed_.has_value(); }
  const boost::urls::url_view& uri() const { return *parsed_; }
  bool stood_in() const { return !stand_in_.empty(); }
  // The host's first character in the caller's text, which the stand-in replaced.
  char replaced() const { return url_[host_at_]; }

  // The same characters in the caller's text.
  template <class View>
  std::string_view original(const View& part) const {
    if (part.empty()) return {};
    const char* base = stood_in() ? stand_in_.data() : url_.data();
    return url_.substr(static_cast<std::size_t>(part.data() - base), part.size());
  }

 private:
  static boost::urls::string_view to_boost(std::string_view text) {
    return {text.data(), text.size()};
  }

  std::string_view url_;
  std::string stand_in_;
  std::size_t host_at_ = 0;
  boost::system::result<boost::urls::url_view> parsed_;
};

// The parts as the parse read them, each a view of the caller's text; nothing when the parser
// took text that is not a URL.
std::optional<UrlParts> parts_of(const WholeParse& parsed) {
  const boost::urls::url_view& uri = parsed.uri();
  UrlParts parts;
  parts.scheme = parsed.original(uri.scheme());
  if (parts.scheme.empty()) return std::nullopt;
  parts.has_authority = uri.has_authority();
  if (uri.has_userinfo()) {
    parts.username = parsed.original(uri.encoded_user());
    parts.password = parsed.original(uri.encoded_password());
  }
  // IP literals without their brackets; names and IPv4 addresses as written.
  parts.host = parsed.original(uri.encoded_host_address());
  parts.written_port = parsed.original(uri.port());
  parts.port = parts.written_port;
  if (parts.port == default_port(parts.scheme)) parts.port = {};
  parts.path = parsed.original(uri.encoded_path());
  // After an authority the path is empty or starts with "/". The parser also takes text such as
  // "http://h:x/" by ending the authority early and reading the rest as a rootless path; that is
  // not a URL, and reading it so would give a wrong host or port.
  if (parts.has_authority && !parts.path.empty() && parts.path.front() != '/') return std::nullopt;
  if (parts.path.empty() && is_special_scheme(parts.scheme)) parts.path = "/";
  parts.query = parsed.original(uri.encoded_query());
  parts.fragment = parsed.original(uri.encoded_fragment());
  return parts;
}

}  // namespace

std::optional<UrlParts> split_url(std::string_view url) {
  if (!holds_only_uri_characters(url)) return std::nullopt;
  const WholeParse parsed(url);
  if (!parsed) return std::nullopt;
  return parts_of(parsed);
}

std::optional<std::string> normalize_url(std::string_view url) {
  if (!holds_only_uri_characters(url)) return std::nullopt;
  const WholeParse parsed(url);
  if (!parsed || !parts_of(parsed)) return std::nullopt;
  boost::urls::url normal(parsed.uri());
  normal.normalize();
  std::string text(normal.buffer());
  // The stand-in's letter is still the host's first character; put the digit back.
  if (parsed.stood_in()) {
    text[static_cast<std::size_t>(normal.encoded_host().data() - normal.buffer().data())] =
        parsed.replaced();
  }
  if (normal.has_authority() && normal.encoded_path().empty() &&
      is_special_scheme(view(normal.scheme()))) {
    // "https://host" and "https://host/" name the same document; write the path out, right
    // after "scheme://authority".
    text.insert(normal.scheme().size() + 3 + normal.encoded_authority().size(), "/");
  }
  return text;
}

}  // namespace tessary::access
