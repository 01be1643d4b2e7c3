/*
 * Expands the one capability against the built-in manifests and shares the result as an immutable
 * authority.
 */
#include "access/authority.hpp"

#include "access/grants.hpp"

namespace tessary::access {

Capability default_capability() {
  Capability capability;
  capability.identifier = "default";
  capability.windows = {"main"};
  capability.permissions = {"core:default", "core:webview:allow-create-webview-window"};
  return capability;
}

std::shared_ptr<const AccessAuthority> build_default_authority() {
  ModuleManifests manifests = builtin_manifests();
  const Capability capabilities[] = {default_capability()};
  // Resolving comes before the move below, since the expansion reads the manifests that the
  // authority then takes over.
  ResolvedGrants grants = resolve_grants(manifests, capabilities);
  return std::make_shared<const AccessAuthority>(std::move(manifests), std::move(grants));
}

}  // namespace tessary::access
