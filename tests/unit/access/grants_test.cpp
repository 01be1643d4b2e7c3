/*
 * Follows permissions from capabilities to a decision in two stages. resolve_grants expands the
 * permission names of each capability through sets and records into tables of allowed and denied
 * entries keyed by command; AccessAuthority validates such tables when it is built, and
 * check_access then filters the entries of one key by origin and labels. The default tables are
 * checked as a whole first, after which small hand-made manifests and tables isolate the single
 * rules of each stage.
 */
#include "access/grants.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "access/authority.hpp"
#include "access/capability.hpp"
#include "granted_keys.hpp"

namespace tessary::access {
namespace {

const CallOrigin local{CallOrigin::Kind::Local, ""};

// Comparing sets in both directions catches a key that was granted by accident as well as one that
// was lost.
TEST(DefaultGrants, AllowedKeysAreExactlyTheGrantedList) {
  const auto authority = build_default_authority();
  const ResolvedGrants& grants = authority->grants();
  std::set<std::string> actual;
  for (const auto& [key, entries] : grants.allowed) actual.insert(key);
  const std::set<std::string> expected(testing::granted_keys.begin(), testing::granted_keys.end());
  // The expected keys pass through a set, so a key listed twice would make this count fall short
  // of 93.
  ASSERT_EQ(expected.size(), 93u);
  EXPECT_EQ(actual, expected);

  const GrantEntry only{GrantContext{GrantContext::Kind::Local, ""}, {"main"}, {}, std::nullopt};
  for (const auto& [key, entries] : grants.allowed) {
    EXPECT_EQ(entries, std::vector<GrantEntry>{only}) << key;
  }
  // The default set grants only allow records, so nothing is denied; and since no built-in record
  // carries a scope, both scope tables stay empty.
  EXPECT_TRUE(grants.denied.empty());
  EXPECT_TRUE(grants.command_scopes.empty());
  EXPECT_TRUE(grants.global_scopes.empty());
  EXPECT_FALSE(authority->app_manifest_present());
  EXPECT_EQ(authority->manifests().size(), 10u);
}

// A small module set that exercises every expansion rule.
ModuleManifests demo_manifests() {
  auto record = [](std::string id, std::vector<std::string> allow, std::vector<std::string> deny) {
    PermissionRecord r;
    r.identifier = std::move(id);
    r.commands.allow = std::move(allow);
    r.commands.deny = std::move(deny);
    return r;
  };
  ModuleManifests manifests;
  ModuleManifest a;
  a.permissions.emplace("allow-read", record("allow-read", {"read"}, {}));
  a.permissions.emplace("deny-write", record("deny-write", {}, {"write"}));
  // The only record with a scope, used to show that a scope is stored apart from the entry and
  // reached through its id.
  PermissionRecord scoped = record("allow-open", {"open"}, {});
  scoped.scope.allow = std::vector<nlohmann::json>{"/home/*"};
  a.permissions.emplace("allow-open", scoped);
  // Limited to one platform, so it drops out or stays in depending on the platform argument given
  // to resolve_grants.
  PermissionRecord linux_only = record("allow-tray", {"tray"}, {});
  linux_only.platforms = std::vector<std::string>{"linux"};
  a.permissions.emplace("allow-tray", linux_only);
  // "loop" names itself through "default": expansion must terminate.
  a.default_set = PermissionSet{"default", "", {"allow-read", "loop", "core:b:default"}};
  // Expanding core:a:default visits allow-read, then loop, which leads back to default and on to
  // deny-write. The denial is therefore reachable only through the cycle, and stopping the
  // recursion must not lose it.
  a.permission_sets.emplace("loop", PermissionSet{"loop", "", {"default", "deny-write"}});
  manifests.emplace("core:a", std::move(a));
  ModuleManifest b;
  // One record with two commands yields two keys, plugin:b|ping and plugin:b|pong, with the
  // "core:" part of the module name removed.
  b.permissions.emplace("allow-ping", record("allow-ping", {"ping", "pong"}, {}));
  b.default_set = PermissionSet{"default", "", {"allow-ping"}};
  manifests.emplace("core:b", std::move(b));
  return manifests;
}

TEST(Expansion, SetsMembersRecordsAndContexts) {
  const ModuleManifests manifests = demo_manifests();
  // No URLs are given here, so the entries of this capability get the local context. The next
  // capability has two URL patterns and produces remote entries only.
  Capability local_cap{"local",
                       {},
                       {"main"},
                       {"inner-*"},
                       {"core:a:default", "core:a:allow-open", "core:a:allow-tray"},
                       std::nullopt};
  Capability remote_cap{
      "remote",    {"https://a.example/*", "https://b.example/*"}, {"*"}, {}, {"core:b:allow-ping"},
      std::nullopt};
  const Capability caps[] = {local_cap, remote_cap};
  const ResolvedGrants grants = resolve_grants(manifests, caps, "windows");

  std::set<std::string> allowed;
  for (const auto& [key, entries] : grants.allowed) allowed.insert(key);
  // allow-tray is limited to linux; the cross-module member brings in core:b's default set.
  EXPECT_EQ(allowed, (std::set<std::string>{"plugin:a|open", "plugin:a|read", "plugin:b|ping",
                                            "plugin:b|pong"}));
  // Comes from deny-write inside "loop", which shows that members after the back reference are
  // still expanded.
  ASSERT_EQ(grants.denied.count("plugin:a|write"), 1u);

  const auto& read = grants.allowed.at("plugin:a|read");
  // One entry, although the cycle leads to the default set a second time: a set already visited
  // must not add its records again.
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].context.kind, GrantContext::Kind::Local);
  EXPECT_EQ(read[0].windows, std::vector<std::string>{"main"});
  // Window and web view globs are copied from the capability onto each entry, because the record
  // itself knows nothing of windows.
  EXPECT_EQ(read[0].webviews, std::vector<std::string>{"inner-*"});

  // One local entry from the default set, one Remote entry per URL pattern.
  const auto& ping = grants.allowed.at("plugin:b|ping");
  // Entries follow the order of the capabilities and then of the URL patterns: 1 local plus 2
  // remote makes 3. The checks by index below depend on that order.
  ASSERT_EQ(ping.size(), 3u);
  EXPECT_EQ(ping[0].context.kind, GrantContext::Kind::Local);
  EXPECT_EQ(ping[1].context, (GrantContext{GrantContext::Kind::Remote, "https://a.example/*"}));
  EXPECT_EQ(ping[2].context, (GrantContext{GrantContext::Kind::Remote, "https://b.example/*"}));

  const auto& open = grants.allowed.at("plugin:a|open");
  // The entry holds only an id, and the scope values are looked up in command_scopes. A record
  // without a scope leaves the id unset, as the read entry shows.
  ASSERT_TRUE(open[0].scope_id);
  EXPECT_EQ(grants.command_scopes.at(*open[0].scope_id).allow,
            std::vector<nlohmann::json>{"/home/*"});
  EXPECT_FALSE(read[0].scope_id);

  // Without a platform filter the linux-only record is included.
  const ResolvedGrants all = resolve_grants(manifests, caps);
  EXPECT_EQ(all.allowed.count("plugin:a|tray"), 1u);
}

TEST(Expansion, UnknownNamesAreErrors) {
  const ModuleManifests manifests = demo_manifests();
  // Three ways to miss: a known module with an unknown record, an unknown module, and a bare name
  // without a module in front. Each throws instead of being skipped, so a misspelt permission
  // cannot silently grant less than intended.
  for (const char* permission : {"core:a:allow-nothing", "core:zzz:default", "default"}) {
    const Capability caps[] = {{"bad", {}, {"main"}, {}, {permission}, std::nullopt}};
    EXPECT_THROW(resolve_grants(manifests, caps), std::invalid_argument) << permission;
  }
}

// Fixture: one key with a denial for remote pages and three allowed entries of different kinds.
std::shared_ptr<const AccessAuthority> mixed_authority() {
  ResolvedGrants grants;
  auto local_entry = [](std::vector<std::string> windows, std::vector<std::string> webviews) {
    return GrantEntry{
        {GrantContext::Kind::Local, ""}, std::move(windows), std::move(webviews), std::nullopt};
  };
  // The first entry can match by window only, the second in practice by web view only, and the
  // third by remote URL. The scope id 7 is just a marker by which the test recognises the third
  // entry.
  grants.allowed["k"] = {
      local_entry({"main"}, {}),
      local_entry({"nomatch"}, {"pane-?"}),
      GrantEntry{{GrantContext::Kind::Remote, "https://*.tsy.io/*"}, {"*"}, {}, 7},
  };
  // Allowed in every window for local pages, and denied for local pages under a window glob that
  // no label in the test matches. This separates a denial by context from one by label.
  grants.allowed["d"] = {local_entry({"*"}, {})};
  grants.denied["d"] = {GrantEntry{{GrantContext::Kind::Local, ""}, {"nomatch"}, {}, std::nullopt}};
  grants.allowed["r"] = {local_entry({"*"}, {})};
  grants.denied["r"] = {
      GrantEntry{{GrantContext::Kind::Remote, "https://bad.example/*"}, {}, {}, std::nullopt}};
  return std::make_shared<const AccessAuthority>(ModuleManifests{}, grants);
}

TEST(CheckAccess, ContextAndLabelRules) {
  const auto authority = mixed_authority();
  const CallOrigin remote_ok{CallOrigin::Kind::Remote, "https://app.tsy.io/x"};
  const CallOrigin remote_other{CallOrigin::Kind::Remote, "https://evil.example/"};

  // Window glob or web view glob; kept entries come back in table order.
  auto hit = authority->check_access("k", "main", "pane-1", local);
  ASSERT_TRUE(hit);
  // Window "main" satisfies the first entry and web view "pane-1" the second. One matching glob of
  // either kind is enough, and all matching entries are returned, not just the first.
  ASSERT_EQ(hit->size(), 2u);
  EXPECT_EQ((*hit)[0].windows, std::vector<std::string>{"main"});
  EXPECT_EQ((*hit)[1].webviews, std::vector<std::string>{"pane-?"});
  hit = authority->check_access("k", "other", "pane-2", local);
  ASSERT_TRUE(hit);
  // Only the web view glob "pane-?" matches here. The question mark stands for exactly one
  // character, so "pane-22" in the next check finds nothing.
  EXPECT_EQ(hit->size(), 1u);
  EXPECT_FALSE(authority->check_access("k", "other", "pane-22", local));

  // Remote entries match by URL pattern only; Local never matches Remote.
  hit = authority->check_access("k", "main", "main", remote_ok);
  ASSERT_TRUE(hit);
  // The label "main" would satisfy the first local entry, but the context is compared as well,
  // which leaves only the remote entry.
  ASSERT_EQ(hit->size(), 1u);
  EXPECT_EQ((*hit)[0].scope_id, 7u);
  EXPECT_FALSE(authority->check_access("k", "main", "main", remote_other));

  // A denial applies by context alone, even though its window glob matches nothing.
  EXPECT_FALSE(authority->check_access("d", "main", "main", local));
  // A remote denial leaves local pages and other remote pages alone.
  EXPECT_TRUE(authority->check_access("r", "main", "main", local));
  EXPECT_FALSE(authority->check_access(
      "r", "main", "main", CallOrigin{CallOrigin::Kind::Remote, "https://bad.example/p"}));

  // An unknown key gives an empty optional, the same answer as a denial or a mismatch, so callers
  // cannot tell these cases apart from the result.
  EXPECT_FALSE(authority->check_access("missing", "main", "main", local));
  EXPECT_FALSE(authority->check_access("", "main", "main", local));
}

// Faults in a table surface when the authority is built rather than at the first call that happens
// to reach the bad entry: an unclosed bracket in a window glob, then a URL pattern without a
// scheme.
TEST(CheckAccess, BadTablesAreRefusedAtConstruction) {
  auto with_entry = [](GrantEntry entry) {
    ResolvedGrants grants;
    grants.allowed["k"] = {std::move(entry)};
    return grants;
  };
  EXPECT_THROW(
      AccessAuthority({}, with_entry({{GrantContext::Kind::Local, ""}, {"[main"}, {}, {}})),
      std::invalid_argument);
  EXPECT_THROW(
      AccessAuthority({}, with_entry({{GrantContext::Kind::Remote, "no-scheme"}, {}, {}, {}})),
      std::invalid_argument);
  ResolvedGrants empty_list;
  // A key with an empty list would grant nothing while appearing in the table, so it is rejected;
  // a key without grants has to be left out altogether.
  empty_list.allowed["k"] = {};
  EXPECT_THROW(AccessAuthority({}, empty_list), std::invalid_argument);
}

}  // namespace
}  // namespace tessary::access
