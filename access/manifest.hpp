// Module manifests: each module's permission records and permission sets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessary::access {

struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
  bool operator==(const Scope&) const = default;
};

struct PermissionRecord {
  std::string identifier;  // equal to its key in ModuleManifest::permissions
  std::optional<std::string> description;
  struct Commands {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    bool operator==(const Commands&) const = default;
  } commands;
  struct ScopeLists {
    std::optional<std::vector<nlohmann::json>> allow;
    std::optional<std::vector<nlohmann::json>> deny;
    bool operator==(const ScopeLists&) const = default;
  } scope;
  std::optional<std::vector<std::string>> platforms;  // absent: every platform
  std::optional<std::uint64_t> version;
  bool operator==(const PermissionRecord&) const = default;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // Bare ids name members of the set's own module; "core:window:default" names another module's.
  std::vector<std::string> permissions;
  bool operator==(const PermissionSet&) const = default;
};

struct ModuleManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, PermissionRecord, std::less<>> permissions;
  std::map<std::string, PermissionSet, std::less<>> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;
  bool operator==(const ModuleManifest&) const = default;
};

// Keyed by module identifier ("core", "core:window", ...).
using ModuleManifests = std::map<std::string, ModuleManifest, std::less<>>;

// The ten manifests of the built-in modules, derived from the command catalogue: per command an
// "allow-" and a "deny-" record, each module's default set, and module "core" whose default set
// names the nine module default sets.
ModuleManifests builtin_manifests();

}  // namespace tessary::access
