/*
 * Holds the fixed table of built-in commands and answers lookups into it. Each module has a
 * command array and a separate list of default permission ids, and `modules` ties the two together
 * through spans. The lookups return views and pointers into that static storage, so callers own
 * nothing. Command names use underscores while permission ids use a prefix and hyphens;
 * permission_id bridges them. A command's flag and its id in a default list are separate text and
 * have to change together.
 */
#include "access/catalogue.hpp"

#include <algorithm>
#include <array>

namespace tessary::access {
namespace {

using namespace std::string_view_literals;

// In a row the first letter is `granted`, the second `handling`: {"app_hide", N, H} has a handler,
// yet the capability "default" does not reach it.
constexpr Handling H = Handling::Handled;
constexpr Handling R = Handling::Refuses;
constexpr Handling M = Handling::Missing;
constexpr bool Y = true;
constexpr bool N = false;

// Each module's commands, sorted by name in byte order.

constexpr std::array app_commands{
    CatalogueCommand{"app_hide", N, H},
    CatalogueCommand{"app_show", N, H},
    CatalogueCommand{"bundle_type", Y, H},
    CatalogueCommand{"default_window_icon", N, H},
    CatalogueCommand{"fetch_data_store_identifiers", N, H},
    CatalogueCommand{"identifier", Y, H},
    CatalogueCommand{"name", Y, H},
    CatalogueCommand{"register_listener", Y, M},
    CatalogueCommand{"remove_data_store", N, H},
    CatalogueCommand{"remove_listener", Y, M},
    CatalogueCommand{"set_app_theme", N, H},
    CatalogueCommand{"set_dock_visibility", N, H},
    CatalogueCommand{"shell_version", Y, H},
    CatalogueCommand{"supports_multiple_windows", Y, H},
    CatalogueCommand{"version", Y, H},
};
// Eight ids for the eight Y rows out of fifteen. The two listener commands are granted though they
// are M, so a call passes the gate and fails later. Without the sv suffix the array would deduce
// const char* and no longer convert to the span in CatalogueModule.
constexpr std::array app_defaults{
    "allow-version"sv,         "allow-name"sv,
    "allow-shell-version"sv,   "allow-identifier"sv,
    "allow-bundle-type"sv,     "allow-register-listener"sv,
    "allow-remove-listener"sv, "allow-supports-multiple-windows"sv,
};

constexpr std::array event_commands{
    CatalogueCommand{"emit", Y, H},
    CatalogueCommand{"emit_to", Y, H},
    CatalogueCommand{"listen", Y, H},
    CatalogueCommand{"unlisten", Y, H},
};
constexpr std::array event_defaults{"allow-listen"sv, "allow-unlisten"sv, "allow-emit"sv,
                                    "allow-emit-to"sv};

// from_bytes and from_path are granted and still fail: the gate lets them through and the handler
// answers with its fixed message, so the page does not see the ACL refusal.
constexpr std::array image_commands{
    CatalogueCommand{"from_bytes", Y, R}, CatalogueCommand{"from_path", Y, R},
    CatalogueCommand{"new", Y, H},        CatalogueCommand{"rgba", Y, H},
    CatalogueCommand{"size", Y, H},
};
// In stored order, not sorted: "allow-new" leads although `new` is the third command. The binary
// search runs over the commands only.
constexpr std::array image_defaults{"allow-new"sv, "allow-from-bytes"sv, "allow-from-path"sv,
                                    "allow-rgba"sv, "allow-size"sv};

// set_as_window_menu comes before set_as_windows_menu_for_nsapp because the underscore (0x5F) is
// less than "s" (0x73) at the first place where they differ.
constexpr std::array menu_commands{
    CatalogueCommand{"append", Y, H},
    CatalogueCommand{"create_default", Y, H},
    CatalogueCommand{"get", Y, H},
    CatalogueCommand{"insert", Y, H},
    CatalogueCommand{"is_checked", Y, H},
    CatalogueCommand{"is_enabled", Y, H},
    CatalogueCommand{"items", Y, H},
    CatalogueCommand{"new", Y, H},
    CatalogueCommand{"popup", Y, H},
    CatalogueCommand{"prepend", Y, H},
    CatalogueCommand{"remove", Y, H},
    CatalogueCommand{"remove_at", Y, H},
    CatalogueCommand{"set_accelerator", Y, H},
    CatalogueCommand{"set_as_app_menu", Y, H},
    CatalogueCommand{"set_as_help_menu_for_nsapp", Y, H},
    CatalogueCommand{"set_as_window_menu", Y, H},
    CatalogueCommand{"set_as_windows_menu_for_nsapp", Y, H},
    CatalogueCommand{"set_checked", Y, H},
    CatalogueCommand{"set_enabled", Y, H},
    CatalogueCommand{"set_icon", Y, H},
    CatalogueCommand{"set_text", Y, H},
    CatalogueCommand{"text", Y, H},
};
// All 22 commands appear here, since each row above is Y. The ids are bare, so the expansion reads
// them as belonging to the module that owns the set.
constexpr std::array menu_defaults{
    "allow-new"sv,
    "allow-append"sv,
    "allow-prepend"sv,
    "allow-insert"sv,
    "allow-remove"sv,
    "allow-remove-at"sv,
    "allow-items"sv,
    "allow-get"sv,
    "allow-popup"sv,
    "allow-create-default"sv,
    "allow-set-as-app-menu"sv,
    "allow-set-as-window-menu"sv,
    "allow-text"sv,
    "allow-set-text"sv,
    "allow-is-enabled"sv,
    "allow-set-enabled"sv,
    "allow-set-accelerator"sv,
    "allow-set-as-windows-menu-for-nsapp"sv,
    "allow-set-as-help-menu-for-nsapp"sv,
    "allow-is-checked"sv,
    "allow-set-checked"sv,
    "allow-set-icon"sv,
};

constexpr std::array path_commands{
    CatalogueCommand{"basename", Y, H}, CatalogueCommand{"dirname", Y, H},
    CatalogueCommand{"extname", Y, H},  CatalogueCommand{"is_absolute", Y, H},
    CatalogueCommand{"join", Y, H},     CatalogueCommand{"normalize", Y, H},
    CatalogueCommand{"resolve", Y, H},  CatalogueCommand{"resolve_directory", Y, H},
};
constexpr std::array path_defaults{
    "allow-resolve-directory"sv, "allow-resolve"sv, "allow-normalize"sv, "allow-join"sv,
    "allow-dirname"sv,           "allow-extname"sv, "allow-basename"sv,  "allow-is-absolute"sv,
};

// A command name is unique only within its module: `close` is granted here, while the `close` of
// "window" is not, which is why lookups take both names.
constexpr std::array resources_commands{CatalogueCommand{"close", Y, H}};
constexpr std::array resources_defaults{"allow-close"sv};

// No tray module is registered on this platform; past the gate its calls meet "plugin not found".
constexpr std::array tray_commands{
    CatalogueCommand{"get_by_id", Y, M},
    CatalogueCommand{"new", Y, M},
    CatalogueCommand{"remove_by_id", Y, M},
    CatalogueCommand{"set_icon", Y, M},
    CatalogueCommand{"set_icon_as_template", Y, M},
    CatalogueCommand{"set_icon_with_as_template", Y, M},
    CatalogueCommand{"set_menu", Y, M},
    CatalogueCommand{"set_show_menu_on_left_click", Y, M},
    CatalogueCommand{"set_temp_dir_path", Y, M},
    CatalogueCommand{"set_title", Y, M},
    CatalogueCommand{"set_tooltip", Y, M},
    CatalogueCommand{"set_visible", Y, M},
};
// Twelve ids for twelve Y rows that are all M: grant and handler are independent facts, and taking
// an id out would change the page's answer from "not found" to "not allowed by ACL".
constexpr std::array tray_defaults{
    "allow-new"sv,
    "allow-get-by-id"sv,
    "allow-remove-by-id"sv,
    "allow-set-icon"sv,
    "allow-set-menu"sv,
    "allow-set-tooltip"sv,
    "allow-set-title"sv,
    "allow-set-visible"sv,
    "allow-set-temp-dir-path"sv,
    "allow-set-icon-as-template"sv,
    "allow-set-icon-with-as-template"sv,
    "allow-set-show-menu-on-left-click"sv,
};

// create_webview_window is granted by its own permission in the capability, not by the default set.
constexpr std::array webview_commands{
    CatalogueCommand{"clear_all_browsing_data", N, H},
    CatalogueCommand{"create_webview", N, H},
    CatalogueCommand{"create_webview_window", Y, H},
    CatalogueCommand{"get_all_webviews", Y, H},
    CatalogueCommand{"internal_toggle_devtools", Y, H},
    CatalogueCommand{"print", N, H},
    CatalogueCommand{"reparent", N, H},
    CatalogueCommand{"set_webview_auto_resize", N, H},
    CatalogueCommand{"set_webview_background_color", N, H},
    CatalogueCommand{"set_webview_focus", N, H},
    CatalogueCommand{"set_webview_position", N, H},
    CatalogueCommand{"set_webview_size", N, H},
    CatalogueCommand{"set_webview_zoom", N, H},
    CatalogueCommand{"webview_close", N, H},
    CatalogueCommand{"webview_hide", N, H},
    CatalogueCommand{"webview_position", Y, H},
    CatalogueCommand{"webview_show", N, H},
    CatalogueCommand{"webview_size", Y, H},
};
// Four ids against five Y rows; the fifth is create_webview_window. Listing it here too would add
// no second entry, as the expansion counts an id once per capability.
constexpr std::array webview_defaults{"allow-get-all-webviews"sv, "allow-webview-position"sv,
                                      "allow-webview-size"sv, "allow-internal-toggle-devtools"sv};

// The underscore sorts before lowercase letters, so set_max_size precedes set_maximizable. A row
// out of place can make the binary search miss it or its neighbours, and the command would then
// look unknown.
constexpr std::array window_commands{
    CatalogueCommand{"activity_name", Y, M},
    CatalogueCommand{"available_monitors", Y, H},
    CatalogueCommand{"center", N, H},
    CatalogueCommand{"close", N, H},
    CatalogueCommand{"create", N, H},
    CatalogueCommand{"current_monitor", Y, H},
    CatalogueCommand{"cursor_position", Y, H},
    CatalogueCommand{"destroy", N, H},
    CatalogueCommand{"get_all_windows", Y, H},
    CatalogueCommand{"hide", N, H},
    CatalogueCommand{"inner_position", Y, H},
    CatalogueCommand{"inner_size", Y, H},
    CatalogueCommand{"internal_toggle_maximize", Y, H},
    CatalogueCommand{"is_always_on_top", Y, H},
    CatalogueCommand{"is_closable", Y, H},
    CatalogueCommand{"is_decorated", Y, H},
    CatalogueCommand{"is_enabled", Y, H},
    CatalogueCommand{"is_focused", Y, H},
    CatalogueCommand{"is_fullscreen", Y, H},
    CatalogueCommand{"is_maximizable", Y, H},
    CatalogueCommand{"is_maximized", Y, H},
    CatalogueCommand{"is_minimizable", Y, H},
    CatalogueCommand{"is_minimized", Y, H},
    CatalogueCommand{"is_resizable", Y, H},
    CatalogueCommand{"is_visible", Y, H},
    CatalogueCommand{"maximize", N, H},
    CatalogueCommand{"minimize", N, H},
    CatalogueCommand{"monitor_from_point", Y, H},
    CatalogueCommand{"outer_position", Y, H},
    CatalogueCommand{"outer_size", Y, H},
    CatalogueCommand{"primary_monitor", Y, H},
    CatalogueCommand{"request_user_attention", N, H},
    CatalogueCommand{"scale_factor", Y, H},
    CatalogueCommand{"scene_identifier", Y, M},
    CatalogueCommand{"set_always_on_bottom", N, H},
    CatalogueCommand{"set_always_on_top", N, H},
    CatalogueCommand{"set_background_color", N, H},
    CatalogueCommand{"set_badge_count", N, H},
    CatalogueCommand{"set_badge_label", N, M},
    CatalogueCommand{"set_closable", N, H},
    CatalogueCommand{"set_content_protected", N, H},
    CatalogueCommand{"set_cursor_grab", N, H},
    CatalogueCommand{"set_cursor_icon", N, H},
    CatalogueCommand{"set_cursor_position", N, H},
    CatalogueCommand{"set_cursor_visible", N, H},
    CatalogueCommand{"set_decorations", N, H},
    CatalogueCommand{"set_effects", N, H},
    CatalogueCommand{"set_enabled", N, H},
    CatalogueCommand{"set_focus", N, H},
    CatalogueCommand{"set_focusable", N, H},
    CatalogueCommand{"set_fullscreen", N, H},
    CatalogueCommand{"set_icon", N, H},
    CatalogueCommand{"set_ignore_cursor_events", N, H},
    CatalogueCommand{"set_max_size", N, H},
    CatalogueCommand{"set_maximizable", N, H},
    CatalogueCommand{"set_min_size", N, H},
    CatalogueCommand{"set_minimizable", N, H},
    CatalogueCommand{"set_overlay_icon", N, H},
    CatalogueCommand{"set_position", N, H},
    CatalogueCommand{"set_progress_bar", N, H},
    CatalogueCommand{"set_resizable", N, H},
    CatalogueCommand{"set_shadow", N, H},
    CatalogueCommand{"set_simple_fullscreen", N, H},
    CatalogueCommand{"set_size", N, H},
    CatalogueCommand{"set_size_constraints", N, H},
    CatalogueCommand{"set_skip_taskbar", N, H},
    CatalogueCommand{"set_theme", N, H},
    CatalogueCommand{"set_title", N, H},
    CatalogueCommand{"set_title_bar_style", N, H},
    CatalogueCommand{"set_visible_on_all_workspaces", N, H},
    CatalogueCommand{"show", N, H},
    CatalogueCommand{"start_dragging", N, H},
    CatalogueCommand{"start_resize_dragging", N, H},
    CatalogueCommand{"theme", Y, H},
    CatalogueCommand{"title", Y, H},
    CatalogueCommand{"toggle_maximize", N, H},
    CatalogueCommand{"unmaximize", N, H},
    CatalogueCommand{"unminimize", N, H},
};
// 28 ids for the 28 Y rows. activity_name and scene_identifier are among them though M, whereas
// set_badge_label is both N and M, so under capability "default" the gate refuses it first.
constexpr std::array window_defaults{
    "allow-get-all-windows"sv,    "allow-scale-factor"sv,
    "allow-inner-position"sv,     "allow-outer-position"sv,
    "allow-inner-size"sv,         "allow-outer-size"sv,
    "allow-is-fullscreen"sv,      "allow-is-minimized"sv,
    "allow-is-maximized"sv,       "allow-is-focused"sv,
    "allow-is-decorated"sv,       "allow-is-resizable"sv,
    "allow-is-maximizable"sv,     "allow-is-minimizable"sv,
    "allow-is-closable"sv,        "allow-is-visible"sv,
    "allow-is-enabled"sv,         "allow-title"sv,
    "allow-current-monitor"sv,    "allow-primary-monitor"sv,
    "allow-monitor-from-point"sv, "allow-available-monitors"sv,
    "allow-cursor-position"sv,    "allow-theme"sv,
    "allow-is-always-on-top"sv,   "allow-activity-name"sv,
    "allow-scene-identifier"sv,   "allow-internal-toggle-maximize"sv,
};

// These members carry their module, unlike the bare ids above: "core:path:default" splits at its
// last colon into module "core:path" and id "default", whose own set is then expanded. A new
// module needs an entry here to be part of "core:default".
constexpr std::array core_defaults{
    "core:path:default"sv,      "core:event:default"sv, "core:window:default"sv,
    "core:webview:default"sv,   "core:app:default"sv,   "core:image:default"sv,
    "core:resources:default"sv, "core:menu:default"sv,  "core:tray:default"sv,
};

// Only "tray" sets the fourth field; the other rows keep `registered = true`. Rows follow name
// order, as the header promises, although the linear search below would work in any order.
const std::array modules{
    CatalogueModule{"app", app_commands, app_defaults},
    CatalogueModule{"event", event_commands, event_defaults},
    CatalogueModule{"image", image_commands, image_defaults},
    CatalogueModule{"menu", menu_commands, menu_defaults},
    CatalogueModule{"path", path_commands, path_defaults},
    CatalogueModule{"resources", resources_commands, resources_defaults},
    CatalogueModule{"tray", tray_commands, tray_defaults, false},
    CatalogueModule{"webview", webview_commands, webview_defaults},
    CatalogueModule{"window", window_commands, window_defaults},
};

// Underscores become hyphens only after the prefix: "allow-" is six characters, so the scan of
// "allow-set_title" starts at index 6 and gives "allow-set-title". No command name above contains
// a hyphen, so two names of one module cannot end in the same id.
std::string permission_id(std::string_view prefix, std::string_view command_name) {
  std::string id(prefix);
  id.append(command_name);
  std::replace(id.begin() + static_cast<std::ptrdiff_t>(prefix.size()), id.end(), '_', '-');
  return id;
}

}  // namespace

std::span<const CatalogueModule> builtin_catalogue() {
  return modules;
}

// "core" has no row in `modules`, so looking it up there gives null; its default set is reached
// through this function.
std::span<const std::string_view> core_default_members() {
  return core_defaults;
}

// Expects the short name: "window" is found, "core:window" gives null. The match is exact and case
// counts.
const CatalogueModule* find_catalogue_module(std::string_view module_name) {
  for (const auto& module : modules) {
    if (module.name == module_name) return &module;
  }
  return nullptr;
}

// Null covers both an unknown module and an unknown command, so a caller that must tell them apart
// asks find_catalogue_module first.
const CatalogueCommand* find_catalogue_command(std::string_view module_name,
                                               std::string_view command_name) {
  const CatalogueModule* module = find_catalogue_module(module_name);
  if (module == nullptr) return nullptr;
  auto it = std::lower_bound(
      module->commands.begin(), module->commands.end(), command_name,
      [](const CatalogueCommand& c, std::string_view name) { return c.name < name; });
  // The row found may be a mere neighbour: "set_ico" in "tray" lands on set_icon and must give
  // null. The end test comes first because a name past the last row, such as "zoom" in "window",
  // leaves nothing to read.
  return it != module->commands.end() && it->name == command_name ? &*it : nullptr;
}

std::string allow_permission_id(std::string_view command_name) {
  return permission_id("allow-", command_name);
}

std::string deny_permission_id(std::string_view command_name) {
  return permission_id("deny-", command_name);
}

// Undone by module_name_of in access/capability.cpp when grant keys are built: "app" becomes
// "core:app" in permissions and is "app" again in "plugin:app|version".
std::string module_identifier(std::string_view module_name) {
  return "core:" + std::string(module_name);
}

}  // namespace tessary::access
