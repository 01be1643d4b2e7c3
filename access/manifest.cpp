/*
 * Builds the manifest map in two steps: the entry for core, which holds nothing but a default set,
 * then one entry per catalogue module with its command records and default set.
 */
#include "access/manifest.hpp"

#include "access/catalogue.hpp"

namespace tessary::access {

ModuleManifests builtin_manifests() {
  ModuleManifests manifests;

  ModuleManifest core;
  core.default_set = PermissionSet{"default", "", {}};
  for (const std::string_view member : core_default_members()) {
    core.default_set->permissions.emplace_back(member);
  }
  manifests.emplace("core", std::move(core));

  for (const CatalogueModule& module : builtin_catalogue()) {
    ModuleManifest manifest;
    for (const CatalogueCommand& command : module.commands) {
      PermissionRecord allow;
      allow.identifier = allow_permission_id(command.name);
      allow.commands.allow.emplace_back(command.name);
      PermissionRecord deny;
      deny.identifier = deny_permission_id(command.name);
      deny.commands.deny.emplace_back(command.name);
      // emplace only binds references here, and a pair builds its first member before its second,
      // so the key is copied from the identifier before the record is moved from. An identifier
      // already present keeps its first record.
      manifest.permissions.emplace(allow.identifier, std::move(allow));
      manifest.permissions.emplace(deny.identifier, std::move(deny));
    }
    manifest.default_set = PermissionSet{"default", "", {}};
    for (const std::string_view member : module.default_members) {
      manifest.default_set->permissions.emplace_back(member);
    }
    manifests.emplace(module_identifier(module.name), std::move(manifest));
  }
  return manifests;
}

}  // namespace tessary::access
