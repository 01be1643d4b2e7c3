#include "access/url_parts.hpp"

#include <uriparser/Uri.h>

namespace tessary::access {
namespace {

std::string_view view(const UriTextRangeA& range) {
  if (range.first == nullptr || range.afterLast == nullptr) return {};
  return {range.first, static_cast<std::size_t>(range.afterLast - range.first)};
}

struct SchemePort {
  std::string_view scheme;
  std::string_view port;
};
constexpr SchemePort special_schemes[] = {
    {"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}, {"ftp", "21"}, {"file", ""},
};

// Frees what liburiparser allocated for one parse, however the parse ended.
struct ParsedUri {
  UriUriA uri{};
  ~ParsedUri() { uriFreeUriMembersA(&uri); }
};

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

std::optional<UrlParts> split_url(std::string_view url) {
  if (url.empty()) return std::nullopt;
  ParsedUri parsed;
  const char* error_pos = nullptr;
  if (uriParseSingleUriExA(&parsed.uri, url.data(), url.data() + url.size(), &error_pos) !=
      URI_SUCCESS) {
    return std::nullopt;
  }
  const UriUriA& uri = parsed.uri;
  UrlParts parts;
  parts.scheme = view(uri.scheme);
  if (parts.scheme.empty()) return std::nullopt;

  const std::string_view userinfo = view(uri.userInfo);
  if (const auto colon = userinfo.find(':'); colon != std::string_view::npos) {
    parts.username = userinfo.substr(0, colon);
    parts.password = userinfo.substr(colon + 1);
  } else {
    parts.username = userinfo;
  }
  parts.host = view(uri.hostText);
  parts.has_authority = uri.hostText.first != nullptr;
  parts.port = view(uri.portText);
  if (parts.port == default_port(parts.scheme)) parts.port = {};

  // The path is the text between the authority and the query or fragment. Empty path segments
  // are not views into the input, so the range is taken from the surrounding components.
  const char* const begin = url.data();
  const char* const end = begin + url.size();
  const char* path_first = uri.scheme.afterLast + 1;  // after "scheme:"
  if (parts.has_authority) {
    if (uri.portText.first != nullptr) {
      path_first = uri.portText.afterLast;
    } else {
      path_first = uri.hostText.afterLast;
      if (uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr) ++path_first;
    }
  }
  const char* path_last = end;
  if (uri.query.first != nullptr) {
    path_last = uri.query.first - 1;
  } else if (uri.fragment.first != nullptr) {
    path_last = uri.fragment.first - 1;
  }
  if (path_first < begin || path_first > path_last || path_last > end) return std::nullopt;
  parts.path = {path_first, static_cast<std::size_t>(path_last - path_first)};
  if (parts.path.empty() && is_special_scheme(parts.scheme)) parts.path = "/";

  parts.query = view(uri.query);
  parts.fragment = view(uri.fragment);
  return parts;
}

}  // namespace tessary::access
