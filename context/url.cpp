/*
 * Turns text into a normalised absolute URL and derives origins from the result. Splitting and
 * normalising are left to the access helpers; this code lower-cases the scheme and host, which
 * origin_of relies on when it compares schemes.
 */
#include "context/url.hpp"

#include <algorithm>

#include "access/url_parts.hpp"

namespace tessary {
namespace {

std::string lower(std::string_view view) {
  std::string text(view);
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

}  // namespace

std::optional<AbsoluteUrl> parse_absolute_url(std::string_view text) {
  const auto parts = access::split_url(text);
  if (!parts) return std::nullopt;

  AbsoluteUrl url;
  url.scheme = lower(parts->scheme);
  url.host = lower(parts->host);
  // A name cannot hold ':', so such a host is an IP literal; it keeps its brackets here.
  if (url.host.find(':') != std::string::npos) url.host = "[" + url.host + "]";
  url.port = std::string(parts->written_port);
  const bool web = url.scheme == "http" || url.scheme == "https";
  // Other schemes may have an empty host.
  if (web && url.host.empty()) return std::nullopt;

  auto normal = access::normalize_url(text);
  if (!normal) return std::nullopt;
  url.text = std::move(*normal);
  return url;
}

std::string origin_of(const AbsoluteUrl& url) {
  std::string origin = url.scheme + "://" + url.host;
  // A default port is dropped only for its own scheme: "http" with "443" keeps ":443", as does any
  // port of another scheme.
  const bool default_port = url.port.empty() || (url.scheme == "http" && url.port == "80") ||
                            (url.scheme == "https" && url.port == "443");
  if (!default_port) origin += ":" + url.port;
  return origin;
}

}  // namespace tessary
