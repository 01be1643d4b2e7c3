/*
 * Turns capabilities into grant tables by walking permission ids down to the records behind them.
 * The expander splits a permission into module and id, follows sets recursively, and writes the
 * entries of an applicable record under keys such as "plugin:window|title". One expander serves a
 * whole run, so scope ids stay unique across capabilities, while the memory of visited ids is
 * emptied for each capability. A bad name throws, and no partial table is returned.
 */
#include "access/capability.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace tessary::access {
namespace {

constexpr std::string_view core_prefix = "core:";

// An absent list or an empty `platform` lets everything through; a present but empty list matches
// no named platform.
bool applies_to(const std::optional<std::vector<std::string>>& platforms,
                std::string_view platform) {
  if (!platforms || platform.empty()) return true;
  return std::find(platforms->begin(), platforms->end(), platform) != platforms->end();
}

// "core:window" -> "window"; other module identifiers are used as they are.
std::string_view module_name_of(std::string_view module_id) {
  return module_id.starts_with(core_prefix) ? module_id.substr(core_prefix.size()) : module_id;
}

// Holds the state of one run; `capability_` must be set before expand or the add methods are
// reached, as they read it without a test.
class Expander {
 public:
  Expander(const ModuleManifests& manifests, ResolvedGrants& grants, std::string_view platform)
      : manifests_(manifests), grants_(grants), platform_(platform) {}

  void expand_capability(const Capability& capability) {
    if (!applies_to(capability.platforms, platform_)) return;
    capability_ = &capability;
    seen_.clear();
    for (const std::string& permission : capability.permissions) {
      // The last colon splits, since module identifiers can contain colons themselves:
      // "core:webview:allow-create-webview-window" gives module "core:webview", "core:default"
      // gives "core".
      const auto colon = permission.rfind(':');
      if (colon == std::string::npos) {
        throw std::invalid_argument("capability " + capability.identifier + ": permission " +
                                    permission + " names no module");
      }
      expand(permission.substr(0, colon), permission.substr(colon + 1));
    }
  }

 private:
  void expand(const std::string& module_id, const std::string& id) {
    // Marking the id before following it also ends sets that contain each other, which would
    // otherwise recurse without end.
    if (!seen_.insert(module_id + ":" + id).second) return;
    const auto manifest_it = manifests_.find(module_id);
    if (manifest_it == manifests_.end()) {
      throw std::invalid_argument("capability " + capability_->identifier + ": unknown module " +
                                  module_id);
    }
    const ModuleManifest& manifest = manifest_it->second;
    const PermissionSet* set = nullptr;
    // "default" goes to the module's default set first; a set found here wins over a single
    // permission of the same id.
    if (id == "default" && manifest.default_set) {
      set = &*manifest.default_set;
    } else if (const auto it = manifest.permission_sets.find(id);
               it != manifest.permission_sets.end()) {
      set = &it->second;
    }
    if (set != nullptr) {
      for (const std::string& member : set->permissions) {
        // A member of another module is qualified by that module's identifier.
        const auto colon = member.rfind(':');
        if (colon == std::string::npos) {
          expand(module_id, member);
        } else {
          expand(member.substr(0, colon), member.substr(colon + 1));
        }
      }
      return;
    }
    const auto record_it = manifest.permissions.find(id);
    if (record_it == manifest.permissions.end()) {
      throw std::invalid_argument("capability " + capability_->identifier +
                                  ": unknown permission " + module_id + ":" + id);
    }
    add_record(module_id, record_it->second);
  }

  void add_record(std::string_view module_id, const PermissionRecord& record) {
    if (!applies_to(record.platforms, platform_)) return;
    std::optional<std::uint64_t> scope_id;
    // One scope is stored per record and shared by its commands; a present but empty list still
    // earns an id.
    if (record.scope.allow || record.scope.deny) {
      scope_id = next_scope_id_++;
      grants_.command_scopes.emplace(
          *scope_id, Scope{record.scope.allow.value_or(std::vector<nlohmann::json>{}),
                           record.scope.deny.value_or(std::vector<nlohmann::json>{})});
    }
    const std::string key_prefix = "plugin:" + std::string(module_name_of(module_id)) + "|";
    for (const std::string& command : record.commands.allow) {
      // add_entries appends at least one entry, so no key is left with the empty list that the
      // AccessAuthority constructor rejects.
      add_entries(grants_.allowed[key_prefix + command], scope_id);
    }
    for (const std::string& command : record.commands.deny) {
      add_entries(grants_.denied[key_prefix + command], scope_id);
    }
  }

  void add_entries(std::vector<GrantEntry>& list, std::optional<std::uint64_t> scope_id) const {
    GrantEntry entry;
    entry.windows = capability_->windows;
    entry.webviews = capability_->webviews;
    entry.scope_id = scope_id;
    // With URL patterns there is no local entry: three patterns put three entries under each
    // command, and all three count towards the limit of 64 per key.
    if (capability_->remote_urls.empty()) {
      list.push_back(std::move(entry));
      return;
    }
    for (const std::string& url : capability_->remote_urls) {
      entry.context = GrantContext{GrantContext::Kind::Remote, url};
      list.push_back(entry);
    }
  }

  const ModuleManifests& manifests_;
  ResolvedGrants& grants_;
  std::string_view platform_;
  const Capability* capability_ = nullptr;
  std::set<std::string> seen_;
  std::uint64_t next_scope_id_ = 0;
};

}  // namespace

ResolvedGrants resolve_grants(const ModuleManifests& manifests,
                              std::span<const Capability> capabilities, std::string_view platform) {
  ResolvedGrants grants;
  Expander expander(manifests, grants, platform);
  for (const Capability& capability : capabilities) expander.expand_capability(capability);
  return grants;
}

}  // namespace tessary::access
