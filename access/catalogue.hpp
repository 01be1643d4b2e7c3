// The built-in command catalogue: every command of the nine built-in modules, whether the
// program's capability grants it, whether this shell has a handler for it, and each module's
// default permission set. The manifests and grant tables are derived from this one table.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tessary::access {

// Whether the shell answers a command itself once it is past the gate.
enum class Handling {
  Handled,  // a handler runs
  Refuses,  // a handler runs and always fails with a fixed message
  Missing,  // no handler on this platform; the dispatcher answers "not found"
};

struct CatalogueCommand {
  std::string_view name;  // e.g. "set_title"
  bool granted = false;   // reached by the capability "default"
  Handling handling = Handling::Handled;
};

struct CatalogueModule {
  std::string_view name;                       // module name as it appears in keys ("window")
  std::span<const CatalogueCommand> commands;  // sorted by name
  std::span<const std::string_view> default_members;  // permission ids, in stored order
  bool registered = true;  // false when the shell registers no module of this name here
};

// The nine built-in modules, sorted by name.
std::span<const CatalogueModule> builtin_catalogue();

// The members of the default set of module "core", in stored order.
std::span<const std::string_view> core_default_members();

const CatalogueModule* find_catalogue_module(std::string_view module_name);
const CatalogueCommand* find_catalogue_command(std::string_view module_name,
                                               std::string_view command_name);

// "set_title" -> "allow-set-title" / "deny-set-title".
std::string allow_permission_id(std::string_view command_name);
std::string deny_permission_id(std::string_view command_name);

// "window" -> "core:window".
std::string module_identifier(std::string_view module_name);

}  // namespace tessary::access
