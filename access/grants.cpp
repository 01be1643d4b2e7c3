/*
 * Answers which grants apply to a call, given its key, labels and origin. The constructor compiles
 * the label and URL patterns once, into lists that run parallel to the stored grant tables, so a
 * lookup only matches. A lookup tests denials first, then gathers the matching allowed entries as
 * bits of a mask, and GrantMatch turns the bits back into entries when a caller wants copies.
 * Scopes are found separately, by id or module identifier.
 */
#include "access/grants.hpp"

#include <bit>
#include <stdexcept>

#include "access/label_glob.hpp"
#include "access/url_pattern.hpp"

namespace tessary::access {

// Index i of `entries` and of `*table` mean the same grant; the mask relies on that, so neither
// may be reordered or filtered alone.
struct AccessAuthority::Compiled {
  struct Entry {
    GrantContext::Kind kind = GrantContext::Kind::Local;
    std::optional<UrlPattern> pattern;  // Remote only
    std::vector<LabelGlob> windows;
    std::vector<LabelGlob> webviews;
  };
  struct Key {
    // Points into the maps of `grants_`, which therefore must stay unchanged once compiled.
    const std::vector<GrantEntry>* table = nullptr;
    std::vector<Entry> entries;  // parallel to *table
  };
  std::map<std::string, Key, std::less<>> allowed;
  std::map<std::string, Key, std::less<>> denied;
};

namespace {

// Each entry takes one bit of a 64-bit mask; a larger table would need a shift by 64 or more,
// which is undefined.
constexpr std::size_t max_entries_per_key = 64;

AccessAuthority::Compiled::Key compile_key(const std::string& key,
                                           const std::vector<GrantEntry>& table) {
  if (table.size() > max_entries_per_key) {
    throw std::invalid_argument("more than 64 grant entries for " + key);
  }
  AccessAuthority::Compiled::Key compiled;
  compiled.table = &table;
  for (const GrantEntry& entry : table) {
    AccessAuthority::Compiled::Entry e;
    e.kind = entry.context.kind;
    if (e.kind == GrantContext::Kind::Remote)
      e.pattern = UrlPattern::compile(entry.context.url_pattern);
    for (const auto& glob : entry.windows) e.windows.push_back(LabelGlob::compile(glob));
    for (const auto& glob : entry.webviews) e.webviews.push_back(LabelGlob::compile(glob));
    compiled.entries.push_back(std::move(e));
  }
  return compiled;
}

// Splits a remote origin's URL at most once per lookup, and only when a Remote entry needs it.
class RemoteUrl {
 public:
  explicit RemoteUrl(const OriginView& origin) : origin_(origin) {}
  const UrlParts* parts() {
    // Uses the parts the gate has already split; check_access passes none, so for its calls the
    // split happens below.
    if (origin_.parts != nullptr) return origin_.parts;
    if (!tried_) {
      tried_ = true;
      split_ = split_url(origin_.url);
    }
    return split_ ? &*split_ : nullptr;
  }

 private:
  const OriginView& origin_;
  bool tried_ = false;
  std::optional<UrlParts> split_;
};

bool context_matches(const AccessAuthority::Compiled::Entry& entry, const OriginView& origin,
                     RemoteUrl& remote) {
  // The pattern is filled only for Remote entries, so Local ones must return before it is read
  // below.
  if (entry.kind == GrantContext::Kind::Local) return origin.kind == CallOrigin::Kind::Local;
  if (origin.kind != CallOrigin::Kind::Remote) return false;
  const UrlParts* parts = remote.parts();
  return parts != nullptr && entry.pattern->matches(*parts);
}

// An empty list matches no label: capability "default" lists only windows, so its entries rest on
// the window label.
bool any_matches(const std::vector<LabelGlob>& globs, std::string_view label) {
  for (const LabelGlob& glob : globs) {
    if (glob.matches(label)) return true;
  }
  return false;
}

}  // namespace

std::size_t GrantMatch::size() const {
  return static_cast<std::size_t>(std::popcount(mask_));
}

std::vector<GrantEntry> GrantMatch::entries() const {
  std::vector<GrantEntry> out;
  out.reserve(size());
  for (std::size_t i = 0; i < table_->size(); ++i) {
    // A mask of 5 (binary 101) yields entries 0 and 2, in table order.
    if ((mask_ >> i) & 1u) out.push_back((*table_)[i]);
  }
  return out;
}

AccessAuthority::AccessAuthority(ModuleManifests manifests, ResolvedGrants grants)
    : manifests_(std::move(manifests)), grants_(std::move(grants)) {
  // Compiling starts after the tables have moved into `grants_`, since each compiled key keeps the
  // address of its table there.
  auto compiled = std::make_unique<Compiled>();
  for (const auto& [key, table] : grants_.allowed) {
    if (table.empty()) throw std::invalid_argument("empty grant list for " + key);
    compiled->allowed.emplace(key, compile_key(key, table));
  }
  for (const auto& [key, table] : grants_.denied) {
    compiled->denied.emplace(key, compile_key(key, table));
  }
  compiled_ = std::move(compiled);
}

AccessAuthority::~AccessAuthority() = default;

std::optional<GrantMatch> AccessAuthority::lookup(std::string_view key,
                                                  std::string_view window_label,
                                                  std::string_view webview_label,
                                                  const OriginView& origin) const {
  RemoteUrl remote(origin);
  // A denial is judged by context alone; its label globs are not consulted.
  if (const auto denied = compiled_->denied.find(key); denied != compiled_->denied.end()) {
    // A local denial written for window "main" thus also stops a local call from "other", and one
    // hit outweighs any allowed entry.
    for (const auto& entry : denied->second.entries) {
      if (context_matches(entry, origin, remote)) return std::nullopt;
    }
  }
  const auto allowed = compiled_->allowed.find(key);
  if (allowed == compiled_->allowed.end()) return std::nullopt;
  std::uint64_t mask = 0;
  const auto& entries = allowed->second.entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (!context_matches(entry, origin, remote)) continue;
    // Either label is enough; a failing window glob does not cancel a matching webview glob.
    if (any_matches(entry.webviews, webview_label) || any_matches(entry.windows, window_label)) {
      mask |= std::uint64_t{1} << i;
    }
  }
  if (mask == 0) return std::nullopt;
  return GrantMatch(*allowed->second.table, mask);
}

std::optional<std::vector<GrantEntry>> AccessAuthority::check_access(
    std::string_view key, std::string_view window_label, std::string_view webview_label,
    const CallOrigin& origin) const {
  const auto match = lookup(key, window_label, webview_label, OriginView{origin.kind, origin.url});
  if (!match) return std::nullopt;
  return match->entries();
}

const Scope* AccessAuthority::command_scope(std::uint64_t scope_id) const {
  // An unknown id gives null; otherwise the scope stays owned by the authority.
  const auto it = grants_.command_scopes.find(scope_id);
  return it == grants_.command_scopes.end() ? nullptr : &it->second;
}

const Scope* AccessAuthority::global_scope(std::string_view module_identifier) const {
  const auto it = grants_.global_scopes.find(module_identifier);
  return it == grants_.global_scopes.end() ? nullptr : &it->second;
}

}  // namespace tessary::access
