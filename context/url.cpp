#include "context/url.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "access/url_parts.hpp"

namespace tessary {
namespace {

template <class View>
std::string lower(const View& view) {
  std::string text(view.data(), view.size());
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

}  // namespace

std::optional<AbsoluteUrl> parse_absolute_url(std::string_view text) {
  // The access layer's splitter decides what counts as a URL, for every layer alike.
  if (!access::split_url(text)) return std::nullopt;
  const auto parsed = boost::urls::parse_uri(boost::urls::string_view(text.data(), text.size()));
  if (!parsed) return std::nullopt;

  AbsoluteUrl url;
  url.scheme = lower(parsed->scheme());
  url.host = lower(parsed->encoded_host());  // IP literals keep their brackets
  url.port = std::string(parsed->port());
  const bool web = url.scheme == "http" || url.scheme == "https";
  if (web && url.host.empty()) return std::nullopt;

  // Syntax-based normalisation: case of scheme, host and escapes, unreserved characters
  // unescaped, dot segments removed.
  boost::urls::url normal(*parsed);
  normal.normalize();
  url.text = std::string(normal.buffer());
  if (web && normal.encoded_path().empty()) {
    // "https://host" and "https://host/" name the same document; write the path out, right
    // after "scheme://authority".
    url.text.insert(normal.scheme().size() + 3 + normal.encoded_authority().size(), "/");
  }
  return url;
}

std::string origin_of(const AbsoluteUrl& url) {
  std::string origin = url.scheme + "://" + url.host;
  const bool default_port = url.port.empty() || (url.scheme == "http" && url.port == "80") ||
                            (url.scheme == "https" && url.port == "443");
  if (!default_port) origin += ":" + url.port;
  return origin;
}

}  // namespace tessary
