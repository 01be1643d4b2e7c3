#include "context/url.hpp"

#include <uriparser/Uri.h>

#include <algorithm>
#include <memory>

namespace tessary {
namespace {

std::string range_text(const UriTextRangeA& range) {
  if (range.first == nullptr || range.afterLast == nullptr) return {};
  return std::string(range.first, range.afterLast);
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

struct UriDeleter {
  void operator()(UriUriA* uri) const {
    uriFreeUriMembersA(uri);
    delete uri;
  }
};

}  // namespace

std::optional<AbsoluteUrl> parse_absolute_url(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::unique_ptr<UriUriA, UriDeleter> uri(new UriUriA{});
  const char* error_pos = nullptr;
  if (uriParseSingleUriExA(uri.get(), text.data(), text.data() + text.size(), &error_pos) !=
      URI_SUCCESS) {
    // uriparser leaves nothing allocated on failure, but freeing an empty record is harmless.
    return std::nullopt;
  }
  if (uri->scheme.first == nullptr) return std::nullopt;

  AbsoluteUrl url;
  url.scheme = lower(range_text(uri->scheme));
  url.host = lower(range_text(uri->hostText));
  if (uri->hostData.ip6 != nullptr || uri->hostData.ipFuture.first != nullptr) {
    // Keep the literal as written: uriparser hands IPv6 hosts back fully expanded.
    const std::size_t open = text.find('[');
    const std::size_t close = text.find(']', open);
    if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
    url.host = lower(std::string(text.substr(open, close - open + 1)));
  }
  url.port = range_text(uri->portText);
  const bool web = url.scheme == "http" || url.scheme == "https";
  if (web && range_text(uri->hostText).empty()) return std::nullopt;

  if (uriNormalizeSyntaxA(uri.get()) != URI_SUCCESS) return std::nullopt;
  int length = 0;
  if (uriToStringCharsRequiredA(uri.get(), &length) != URI_SUCCESS) return std::nullopt;
  std::string out(static_cast<std::size_t>(length) + 1, '\0');
  if (uriToStringA(out.data(), uri.get(), length + 1, nullptr) != URI_SUCCESS) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  if (!url.host.empty() && url.host.front() == '[') {
    const std::size_t open = out.find('[');
    const std::size_t close = out.find(']', open);
    if (open != std::string::npos && close != std::string::npos) {
      out.replace(open, close - open + 1, url.host);
    }
  }
  if (web && uri->pathHead == nullptr) {
    // "https://host" and "https://host/" name the same document; write the path out.
    const std::size_t cut = out.find_first_of("?#", url.scheme.size() + 3);
    const std::size_t at = cut == std::string::npos ? out.size() : cut;
    out = out.substr(0, at) + '/' + out.substr(at);
  }
  url.text = std::move(out);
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
