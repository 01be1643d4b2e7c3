// Answers to requests for the shell's local origin, served from the asset table.
#include <stdexcept>
#include <string>

#include "context/assets.hpp"
#include "context/content_type.hpp"
#include "context/url.hpp"
#include "context/utf8.hpp"

namespace tessary {
namespace {

// Folds only ASCII letters, so the result does not depend on the locale. It is a prefix test: a
// caller that needs equality must compare the lengths too, as local_request_path does for the
// scheme.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// Returns -1 for a character that is no hex digit, which lets percent_decode tell it from the
// value 0.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XY" becomes the byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" passes with 2 < 3, while "%4" fails with 2 < 2
    // and is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        // Steps over the digits, and the loop's own increment steps over the "%". Decoded bytes
        // are not scanned again, so "%2541" becomes "%41" and not "A".
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// "/" + the path's components joined by "/"; "\" also separates, empty and "." components
// vanish, ".." stays (the table only holds the files it was built from).
std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    // For example "a\./b//c" gives "/a/b/c", so differently written paths meet at one table key.
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string local_request_path(std::string_view url, std::string_view local_origin) {
  // Cut first, so that a "://", "@" or "/" inside a query or fragment cannot disturb the searches
  // below.
  const std::size_t cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) url = url.substr(0, cut);
  // The shell answers its host on every port and, for the web form, under both web schemes
  // (see shell_address.hpp), so compare the authority's host only.
  const std::size_t origin_sep = local_origin.find("://");
  const std::size_t url_sep = url.find("://");
  if (origin_sep == std::string_view::npos || url_sep == std::string_view::npos) return {};
  const std::string_view origin_scheme = local_origin.substr(0, origin_sep);
  const std::string_view url_scheme = url.substr(0, url_sep);
  const auto is_web = [](std::string_view scheme) {
    return starts_with_ignoring_case(scheme, "http") &&
           (scheme.size() == 4 || (scheme.size() == 5 && (scheme[4] == 's' || scheme[4] == 'S')));
  };
  // The length check turns the prefix test into equality; without it "https" would count as the
  // scheme "http".
  const bool same_scheme = url_scheme.size() == origin_scheme.size() &&
                           starts_with_ignoring_case(url_scheme, origin_scheme);
  if (!same_scheme && !(is_web(url_scheme) && is_web(origin_scheme))) return {};
  const std::string_view host = local_origin.substr(origin_sep + 3);
  std::string_view rest = url.substr(url_sep + 3);
  // The search stops at the first "/", so an "@" in the path, as in "/@lib/x.js", is not taken for
  // the end of user information.
  if (const std::size_t at = rest.substr(0, rest.find('/')).rfind('@');
      at != std::string_view::npos) {
    rest.remove_prefix(at + 1);  // user information
  }
  if (!starts_with_ignoring_case(rest, host)) return {};
  rest.remove_prefix(host.size());
  if (!rest.empty() && rest.front() == ':') {
    std::size_t digits = 1;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    rest.remove_prefix(digits);
  }
  // Only a path or the end may follow the host and port. This refuses a longer host that merely
  // begins with the local one, such as "app.localhost.example" for "app.localhost".
  if (!rest.empty() && rest.front() != '/') return {};
  return std::string(rest);
}

// Tries the path itself, then with ".html", then as a directory, and last the root page: "/docs/"
// looks up "/docs", "/docs.html", "/docs/index.html" and "/index.html". It throws when none of
// them is in the table.
ResolvedAsset resolve_local_asset(const AssetTable& assets, std::string_view request_path) {
  std::string_view path = request_path;
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Escapes are decoded before the UTF-8 repair because one character may be spread over several
  // of them, as in "%C3%A9".
  std::string decoded = utf8_lossy(percent_decode(path));
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.front() == '/') {
    decoded.erase(0, 1);
  }

  ResolvedAsset out;
  // Keeps the requested path beside the key that matched; answer_local_request takes the extension
  // from this path, but decides on HTML handling by the key.
  out.path = decoded;
  for (const std::string& candidate :
       {asset_key(decoded), asset_key(decoded + ".html"), asset_key(decoded + "/index.html"),
        asset_key("index.html")}) {
    if (std::optional<Bytes> bytes = assets.get(candidate)) {
      out.key = candidate;
      out.bytes = std::move(*bytes);
      return out;
    }
  }
  throw std::runtime_error("asset not found: " + asset_key(decoded));
}

HttpResponse answer_local_request(const AssetTable& assets, std::string_view url,
                                  std::string_view local_origin, std::string_view allow_origin) {
  HttpResponse response;
  try {
    ResolvedAsset asset = resolve_local_asset(assets, local_request_path(url, local_origin));
    if (ends_with(asset.key, ".html")) {
      // HTML passes through a text decoding; with no content security policy configured the
      // text is otherwise returned unchanged.
      if (!is_valid_utf8(asset.bytes)) {
        const std::string text = utf8_lossy(std::string_view(
            reinterpret_cast<const char*>(asset.bytes.data()), asset.bytes.size()));
        asset.bytes.assign(text.begin(), text.end());
      }
    }
    response.status = 200;
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(allow_origin));
    // Chosen after the text repair, so it sees the bytes that are sent, and before the body is
    // moved out of the asset.
    response.headers.emplace_back("Content-Type",
                                  std::string(choose_content_type(asset.path, asset.bytes)));
    response.body = std::move(asset.bytes);
  } catch (const std::exception& e) {
    response.status = 500;
    // The failure may come after some headers were added, so they are dropped and the error text
    // goes out with its own type alone.
    response.headers.clear();
    response.headers.emplace_back("Content-Type", "text/plain");
    const std::string text = e.what();
    response.body.assign(text.begin(), text.end());
  }
  return response;
}

std::string local_allow_origin(const StartAddress& start, std::string_view local_origin) {
  if (start.kind == StartAddress::Kind::External) {
    if (auto url = parse_absolute_url(start.value)) return origin_of(*url);
  }
  return std::string(local_origin);
}

}  // namespace tessary
