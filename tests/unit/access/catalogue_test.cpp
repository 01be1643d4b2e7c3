/*
 * Pins the built-in command catalogue to hand-written totals and checks that the data derived from
 * it agrees. The first tests walk builtin_catalogue() and compare command counts, granted flags,
 * handling and default sets with one another; the later ones take builtin_manifests() and check
 * that commands became pairs of allow and deny records. The two halves meet in
 * allow_permission_id, which turns a command name into the record name that default sets list.
 * Adding or regranting a command therefore means changing several numbers here together.
 */
#include "access/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "access/manifest.hpp"

namespace tessary::access {
namespace {

TEST(Catalogue, ModuleSizesAndGrantedCounts) {
  struct Row {
    std::string_view module;
    std::size_t commands;
    std::size_t granted;
  };
  // The granted column adds up to 93 (8 + 4 + 5 + 22 + 8 + 1 + 12 + 5 + 28), the number of keys
  // that grants_test.cpp expects in the default table, so the two must change together.
  const Row rows[] = {{"app", 15, 8},   {"event", 4, 4},    {"image", 5, 5},
                      {"menu", 22, 22}, {"path", 8, 8},     {"resources", 1, 1},
                      {"tray", 12, 12}, {"webview", 18, 5}, {"window", 78, 28}};
  // Equal sizes, together with a successful lookup of each row below, mean that the catalogue
  // holds these nine modules and no others.
  ASSERT_EQ(builtin_catalogue().size(), std::size(rows));
  std::size_t total = 0;
  for (const Row& row : rows) {
    const CatalogueModule* module = find_catalogue_module(row.module);
    // Stops the test on a failed lookup, because the next lines dereference the pointer.
    ASSERT_NE(module, nullptr) << row.module;
    EXPECT_EQ(module->commands.size(), row.commands) << row.module;
    const auto granted = std::count_if(module->commands.begin(), module->commands.end(),
                                       [](const CatalogueCommand& c) { return c.granted; });
    EXPECT_EQ(static_cast<std::size_t>(granted), row.granted) << row.module;
    total += module->commands.size();
  }
  EXPECT_EQ(total, 163u);
}

// The lookup binary-searches, and the manifests rely on names being unique.
TEST(Catalogue, CommandsAreSortedAndUnique) {
  for (const CatalogueModule& module : builtin_catalogue()) {
    // Starts at 1 so that each name has a predecessor; a module with a single command, such as
    // resources, has no pair to compare. The strict less-than rejects a repeated name as well as a
    // misplaced one.
    for (std::size_t i = 1; i < module.commands.size(); ++i) {
      EXPECT_LT(module.commands[i - 1].name, module.commands[i].name) << module.name;
    }
  }
}

// The granted flag must agree with the default sets: a command is granted exactly when its allow
// record is a default-set member, plus create_webview_window, which the capability names itself.
TEST(Catalogue, GrantedFlagsAgreeWithDefaultSets) {
  for (const CatalogueModule& module : builtin_catalogue()) {
    // Copying into a set drops repeats, so a smaller size than the source list reveals a member
    // listed twice.
    std::set<std::string> members(module.default_members.begin(), module.default_members.end());
    EXPECT_EQ(members.size(), module.default_members.size()) << module.name << " repeats a member";
    for (const CatalogueCommand& command : module.commands) {
      // The erase does two jobs: its result tells whether the command is a default member, and it
      // strikes the member off. Whatever remains after the loop matches no command, which the last
      // check of the module reports.
      const bool in_default = members.erase(allow_permission_id(command.name)) == 1;
      // This exception explains the webview row above: five commands are granted, but only four of
      // them come from the default set.
      const bool extra = module.name == "webview" && command.name == "create_webview_window";
      EXPECT_EQ(command.granted, in_default || extra) << module.name << "|" << command.name;
    }
    EXPECT_TRUE(members.empty()) << module.name << " default set names unknown records";
  }
}

TEST(Catalogue, CommandsWithoutAHandlerHere) {
  std::set<std::string> missing;
  std::set<std::string> refusing;
  for (const CatalogueModule& module : builtin_catalogue()) {
    for (const CatalogueCommand& command : module.commands) {
      const std::string key = std::string(module.name) + "|" + std::string(command.name);
      // Tray commands are left out of the set because all of them lack a handler; the check below
      // holds each one to that, so the expected list can stay short.
      if (command.handling == Handling::Missing && module.name != "tray") missing.insert(key);
      if (command.handling == Handling::Refuses) refusing.insert(key);
      if (module.name == "tray") {
        EXPECT_EQ(command.handling, Handling::Missing) << key;
      }
    }
  }
  // Whole sets are compared, so a command that gains a handler fails here just as one that loses
  // it does.
  EXPECT_EQ(missing, (std::set<std::string>{"app|register_listener", "app|remove_listener",
                                            "window|activity_name", "window|scene_identifier",
                                            "window|set_badge_label"}));
  EXPECT_EQ(refusing, (std::set<std::string>{"image|from_bytes", "image|from_path"}));
  // The registered flag belongs to the module and is separate from the grant: all twelve tray
  // commands are granted although the module is not registered.
  EXPECT_FALSE(find_catalogue_module("tray")->registered);
  EXPECT_TRUE(find_catalogue_module("window")->registered);
}

// A command can be known and still not granted, as set_title shows, so callers must test the
// pointer and the flag separately. Names are case-sensitive, and an unknown module gives null just
// as an unknown command does.
TEST(Catalogue, FindCommand) {
  ASSERT_NE(find_catalogue_command("window", "title"), nullptr);
  EXPECT_TRUE(find_catalogue_command("window", "title")->granted);
  EXPECT_FALSE(find_catalogue_command("window", "set_title")->granted);
  EXPECT_EQ(find_catalogue_command("window", "Title"), nullptr);
  EXPECT_EQ(find_catalogue_command("window", ""), nullptr);
  EXPECT_EQ(find_catalogue_command("nosuch", "title"), nullptr);
  EXPECT_EQ(find_catalogue_command("app", "zzz"), nullptr);
}

// Every underscore becomes a hyphen, not just the first, and the prefix is put in front: set_title
// gives allow-set-title.
TEST(Catalogue, PermissionNames) {
  EXPECT_EQ(allow_permission_id("set_title"), "allow-set-title");
  EXPECT_EQ(deny_permission_id("set_as_windows_menu_for_nsapp"),
            "deny-set-as-windows-menu-for-nsapp");
  EXPECT_EQ(allow_permission_id("title"), "allow-title");
  EXPECT_EQ(module_identifier("window"), "core:window");
}

TEST(Manifests, TenModulesWithTwoRecordsPerCommand) {
  const ModuleManifests manifests = builtin_manifests();
  // Each count is twice the command count of the module, for example 78 window commands give 156
  // records. The tenth module, "core", has no commands and contributes only a default set.
  const std::pair<std::string, std::size_t> expected[] = {
      {"core", 0},          {"core:app", 30},    {"core:event", 8},     {"core:image", 10},
      {"core:menu", 44},    {"core:path", 16},   {"core:resources", 2}, {"core:tray", 24},
      {"core:webview", 36}, {"core:window", 156}};
  ASSERT_EQ(manifests.size(), std::size(expected));
  std::size_t records = 0;
  for (const auto& [id, count] : expected) {
    const auto it = manifests.find(id);
    ASSERT_NE(it, manifests.end()) << id;
    const ModuleManifest& manifest = it->second;
    EXPECT_EQ(manifest.permissions.size(), count) << id;
    EXPECT_TRUE(manifest.permission_sets.empty()) << id;
    EXPECT_FALSE(manifest.global_scope_schema) << id;
    ASSERT_TRUE(manifest.default_set) << id;
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    for (const auto& [key, record] : manifest.permissions) {
      EXPECT_EQ(record.identifier, key);
      // The sum of 1 means that a record either allows one command or denies one, and does not do
      // both.
      EXPECT_EQ(record.commands.allow.size() + record.commands.deny.size(), 1u) << key;
      EXPECT_FALSE(record.description || record.scope.allow || record.scope.deny ||
                   record.platforms || record.version)
          << key;
    }
    records += manifest.permissions.size();
  }
  // Two records for each of the 163 catalogue commands.
  EXPECT_EQ(records, 326u);
}

TEST(Manifests, RecordContentsAndSetOrder) {
  const ModuleManifests manifests = builtin_manifests();
  const ModuleManifest& window = manifests.at("core:window");
  const PermissionRecord& allow = window.permissions.at("allow-set-title");
  EXPECT_EQ(allow.commands.allow, std::vector<std::string>{"set_title"});
  EXPECT_TRUE(allow.commands.deny.empty());
  const PermissionRecord& deny = window.permissions.at("deny-set-title");
  EXPECT_TRUE(deny.commands.allow.empty());
  EXPECT_EQ(deny.commands.deny, std::vector<std::string>{"set_title"});
  EXPECT_EQ(manifests.at("core:app").permissions.count("allow-shell-version"), 1u);

  // The "core" set names other sets, not records, so granting core:default reaches the nine
  // modules through one more level of expansion.
  EXPECT_EQ(manifests.at("core").default_set->permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  // Vectors compare in order, and allow-listen stands before allow-emit here, so sorting the
  // members by name would fail this check.
  EXPECT_EQ(
      manifests.at("core:event").default_set->permissions,
      (std::vector<std::string>{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}));
  const auto& window_set = window.default_set->permissions;
  // The size is asserted first because front() and back() need a non-empty vector. All 28 granted
  // window commands come from this set.
  ASSERT_EQ(window_set.size(), 28u);
  EXPECT_EQ(window_set.front(), "allow-get-all-windows");
  EXPECT_EQ(window_set.back(), "allow-internal-toggle-maximize");
}

}  // namespace
}  // namespace tessary::access
