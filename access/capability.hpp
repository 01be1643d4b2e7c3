// Capabilities and their expansion against the module manifests into grant tables.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "access/grants.hpp"
#include "access/manifest.hpp"

namespace tessary::access {

struct Capability {
  std::string identifier;
  std::vector<std::string> remote_urls;  // URL patterns; empty for the local context
  std::vector<std::string> windows;      // label globs
  std::vector<std::string> webviews;     // label globs
  // Each qualified by its module: "core:default", "core:webview:allow-create-webview-window".
  std::vector<std::string> permissions;
  std::optional<std::vector<std::string>> platforms;  // absent: every platform
};

// Expands each capability's permissions: a set stands for its members (bare members belong to
// the set's module), a record adds an entry per allowed command to `allowed` and per denied
// command to `denied`, under "plugin:" + module name + "|" + command. Entries carry the
// capability's context (one Remote entry per URL pattern), its label globs, and a scope id when
// the record has a scope. A permission reached twice within one capability counts once.
// Capabilities and records limited to other platforms than `platform` are skipped; an empty
// `platform` skips none. Throws std::invalid_argument naming an unknown module or permission.
ResolvedGrants resolve_grants(const ModuleManifests& manifests,
                              std::span<const Capability> capabilities,
                              std::string_view platform = {});

}  // namespace tessary::access
