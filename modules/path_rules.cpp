/*
 * Splits a path into its root and the rest, then works on the rest as plain text. root_of decides
 * what belongs to the root; the other operations cut the path at root.length, so neither a ".."
 * nor the trimming of trailing separators can eat into the root. normalize_parts is where
 * components are collapsed: normalize and resolve end there, and join gets there through
 * normalize.
 */
#include "modules/path_rules.hpp"

#include <cctype>

namespace tessary::modules {
namespace {

// Ignores case, so C: equals c:. The casts matter because std::tolower is undefined for negative
// char values.
bool same_device(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The length includes the separator after the device: under Windows rules C:\x gives device C:,
// rooted, length 3, while C:x gives length 2 and is not rooted.
PathRules::Root PathRules::root_of(std::string_view path) const {
  Root root;
  if (path.empty()) return root;
  if (!windows_) {
    if (path[0] == '/') {
      root.rooted = true;
      root.length = 1;
    }
    return root;
  }
  if (path.size() >= 2 && is_sep(path[0]) && is_sep(path[1])) {
    // \\server\share: both parts must be there, else it is only a rooted path.
    std::size_t i = 2;
    const std::size_t server_start = i;
    while (i < path.size() && !is_sep(path[i])) ++i;
    const std::size_t server_end = i;
    if (server_end > server_start && i < path.size()) {
      ++i;
      const std::size_t share_start = i;
      while (i < path.size() && !is_sep(path[i])) ++i;
      if (i > share_start) {
        // Written with backslashes whatever the input used, so that //srv/share and \\srv\share
        // match in same_device.
        root.device = "\\\\" + std::string(path.substr(server_start, server_end - server_start)) +
                      "\\" + std::string(path.substr(share_start, i - share_start));
        root.rooted = true;
        // A following separator belongs to the root: \\srv\share\x gives 12, and \\srv\share,
        // which has none, gives 11, the whole path.
        root.length = i < path.size() ? i + 1 : i;
        return root;
      }
    }
    root.rooted = true;
    root.length = 1;
    return root;
  }
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    root.device = std::string(path.substr(0, 2));
    root.length = 2;
    if (path.size() >= 3 && is_sep(path[2])) {
      root.rooted = true;
      root.length = 3;
    }
    return root;
  }
  if (is_sep(path[0])) {
    root.rooted = true;
    root.length = 1;
  }
  return root;
}

std::string PathRules::normalize_parts(const Root& root, std::string_view rest,
                                       bool keep_trailing) const {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_sep(rest[i])) ++i;
    const std::size_t start = i;
    while (i < rest.size() && !is_sep(rest[i])) ++i;
    if (i == start) break;
    const std::string_view part = rest.substr(start, i - start);
    if (part == ".") continue;
    if (part == "..") {
      // A ".." removes the last real part. Directly at a root it is dropped (/../a gives /a); in
      // an unrooted path leading ones pile up, so ../../a stays.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!root.rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = root.device;
  if (root.rooted) out += separator();
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (p) out += separator();
    out += parts[p];
  }
  if (parts.empty()) {
    // An unrooted path with nothing left still needs a component: a/.. gives "." and C: gives
    // "C:.".
    if (!root.rooted) out += '.';
  } else if (keep_trailing) {
    out += separator();
  }
  return out;
}

bool PathRules::is_absolute(std::string_view path) const {
  if (path.empty()) return false;
  if (is_sep(path[0])) return true;
  const Root root = root_of(path);
  return root.rooted;
}

std::string PathRules::normalize(std::string_view path) const {
  if (path.empty()) return ".";
  const Root root = root_of(path);
  const std::string_view rest = path.substr(root.length);
  const bool trailing = !rest.empty() && is_sep(path.back());
  return normalize_parts(root, rest, trailing);
}

std::string PathRules::join(const std::vector<std::string>& paths) const {
  std::string joined;
  for (const auto& path : paths) {
    if (path.empty()) continue;
    // A leading separator in a later path does not start afresh, as it would in resolve: /a and /b
    // join to /a/b.
    if (!joined.empty()) joined += separator();
    joined += path;
  }
  return joined.empty() ? "." : normalize(joined);
}

// Works from the last path backwards, putting each one in front of tail: for /a, b, ../c the tail
// grows from ../c to b/../c to a/b/../c, and the result is /a/c.
std::string PathRules::resolve(const std::vector<std::string>& paths, std::string_view cwd) const {
  std::string device;
  std::string tail;
  bool absolute = false;
  auto take = [&](std::string_view path) {
    if (path.empty()) return false;
    const Root root = root_of(path);
    // A path on another drive is skipped without ending the search: C:\a, D:\b, C:c give C:\a\c.
    if (!root.device.empty() && !device.empty() && !same_device(root.device, device)) return false;
    if (device.empty()) device = root.device;
    // Once a root is found the tail is frozen, and further paths can only supply the device: \x
    // with current directory C:\w gives C:\x.
    if (!absolute) {
      tail = std::string(path.substr(root.length)) +
             (tail.empty() ? "" : std::string(1, separator()) + tail);
      absolute = root.rooted;
    }
    // Windows needs both a device and a root; POSIX only the root.
    return absolute && (!windows_ || !device.empty());
  };
  bool done = false;
  for (auto it = paths.rbegin(); it != paths.rend() && !done; ++it) done = take(*it);
  if (!done) take(cwd);
  Root root;
  root.device = device;
  root.rooted = absolute;
  return normalize_parts(root, tail, false);
}

std::string PathRules::dirname(std::string_view path) const {
  if (path.empty()) return ".";
  const Root root = root_of(path);
  std::string_view rest = path.substr(root.length);
  while (!rest.empty() && is_sep(rest.back())) rest.remove_suffix(1);
  std::size_t cut = rest.size();
  while (cut > 0 && !is_sep(rest[cut - 1])) --cut;
  // The last component has nothing before it but the root, if there is one: /a gives / and a gives
  // ".".
  if (cut == 0) return root.length ? std::string(path.substr(0, root.length)) : ".";
  while (cut > 0 && is_sep(rest[cut - 1])) --cut;
  return std::string(path.substr(0, root.length)) + std::string(rest.substr(0, cut));
}

std::string PathRules::basename(std::string_view path, std::optional<std::string_view> ext) const {
  const Root root = root_of(path);
  std::string_view rest = path.substr(root.length);
  while (!rest.empty() && is_sep(rest.back())) rest.remove_suffix(1);
  std::size_t start = rest.size();
  while (start > 0 && !is_sep(rest[start - 1])) --start;
  std::string_view base = rest.substr(start);
  if (ext && !ext->empty() && base.size() > ext->size() && base.ends_with(*ext)) {
    base.remove_suffix(ext->size());
  }
  return std::string(base);
}

std::string PathRules::extname(std::string_view path) const {
  const std::string base = basename(path);
  const std::size_t dot = base.rfind('.');
  // The ".." test is needed because its last dot is at index 1, not 0. A name ending in a dot
  // answers just ".".
  if (dot == std::string::npos || dot == 0 || base == "..") return "";
  return base.substr(dot);
}

}  // namespace tessary::modules
