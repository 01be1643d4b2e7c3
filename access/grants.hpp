// Resolved grant tables and the authority that answers lookups over them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessary::access {

// Local, or Remote with a URL pattern (the pattern's source text is kept for display).
struct GrantContext {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::string url_pattern;  // Remote only
  bool operator==(const GrantContext&) const = default;
};

struct GrantEntry {
  GrantContext context;
  std::vector<std::string> windows;   // label globs
  std::vector<std::string> webviews;  // label globs
  std::optional<std::uint64_t> scope_id;
  bool operator==(const GrantEntry&) const = default;
};

// The origin of one call.
struct CallOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::string url;  // Remote: the page URL
};

}  // namespace tessary::access
