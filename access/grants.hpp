// Resolved grant tables and the authority that answers lookups over them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/manifest.hpp"
#include "access/url_parts.hpp"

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

// A call's origin without a copy of its URL, for the lookup path.
struct OriginView {
  CallOrigin::Kind kind = CallOrigin::Kind::Local;
  std::string_view url;             // Remote: the page URL
  const UrlParts* parts = nullptr;  // Remote: the URL already split, when the caller has it
};

struct ResolvedGrants {
  std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed;  // lists never empty
  std::map<std::string, std::vector<GrantEntry>, std::less<>> denied;
  std::map<std::uint64_t, Scope> command_scopes;
  std::map<std::string, Scope, std::less<>> global_scopes;  // keyed by module identifier
  bool app_manifest_present = false;
  bool operator==(const ResolvedGrants&) const = default;
};

// The entries of one key that matched a lookup; refers into the authority, copies nothing.
class GrantMatch {
 public:
  GrantMatch(const std::vector<GrantEntry>& table, std::uint64_t mask)
      : table_(&table), mask_(mask) {}
  std::size_t size() const;
  std::vector<GrantEntry> entries() const;  // the matching entries, in table order

 private:
  const std::vector<GrantEntry>* table_;
  std::uint64_t mask_;
};

// The module manifests and resolved grants of the program, with their label globs and URL
// patterns compiled once. Immutable after construction, so lookups may run on any thread.
class AccessAuthority {
 public:
  // Throws std::invalid_argument for a label glob or URL pattern that does not compile, an empty
  // allowed list, or more than 64 entries under one key.
  AccessAuthority(ModuleManifests manifests, ResolvedGrants grants);
  ~AccessAuthority();
  AccessAuthority(const AccessAuthority&) = delete;
  AccessAuthority& operator=(const AccessAuthority&) = delete;

  const ModuleManifests& manifests() const { return manifests_; }
  const ResolvedGrants& grants() const { return grants_; }
  bool app_manifest_present() const { return grants_.app_manifest_present; }

  // The grant lookup without allocation: nothing when a denied entry's context matches the
  // origin, or when no allowed entry matches context and (a web view glob or a window glob).
  std::optional<GrantMatch> lookup(std::string_view key, std::string_view window_label,
                                   std::string_view webview_label, const OriginView& origin) const;

  // The same lookup, answering with copies of the matching entries.
  std::optional<std::vector<GrantEntry>> check_access(std::string_view key,
                                                      std::string_view window_label,
                                                      std::string_view webview_label,
                                                      const CallOrigin& origin) const;

  const Scope* command_scope(std::uint64_t scope_id) const;
  const Scope* global_scope(std::string_view module_identifier) const;

  struct Compiled;  // the compiled globs and patterns; opaque outside grants.cpp

 private:
  ModuleManifests manifests_;
  ResolvedGrants grants_;
  std::unique_ptr<const Compiled> compiled_;
};

}  // namespace tessary::access
