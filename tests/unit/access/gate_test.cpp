/*
 * Checks the decision made for a call from its command key, window label, web view label and page
 * URL. Gate::check first has to tell module calls from application calls and local pages from
 * remote ones, then consults the authority's grant table; it returns either a refusal text or the
 * matching grants, with the split key in target. Most tests run the default authority through the
 * DefaultGate fixture, while the later ones build their own origin form or grant table to reach
 * rules that the default table does not exercise.
 */
#include "access/gate.hpp"

#include <gtest/gtest.h>

#include <string>

#include "access/authority.hpp"
#include "granted_keys.hpp"

namespace tessary::access {
namespace {

constexpr std::string_view hosted = "https://app.tsy.io/";
constexpr std::string_view local_page = "http://shell.localhost/index.html";

class DefaultGate : public ::testing::Test {
 protected:
  // A default LocalOriginForm counts shell.localhost as local under both http and https and with a
  // port, as the tests below show. Other URLs are treated as remote.
  Gate gate{build_default_authority(), LocalOriginForm{}};

  // Asks the same question through check and allows, so the two entry points cannot drift apart.
  // The refusal text quotes the full key as the caller sent it.
  void expect_refused(std::string_view key, std::string_view window, std::string_view webview,
                      std::string_view url) {
    const GateOutcome outcome = gate.check(key, window, webview, url);
    // Guards the dereference below. A failed ASSERT in a helper leaves only the helper, so the
    // calling loop goes on to its next key.
    ASSERT_TRUE(outcome.refusal) << key << " from " << url << " in " << window;
    EXPECT_EQ(*outcome.refusal, "Command " + std::string(key) + " not allowed by ACL");
    EXPECT_TRUE(outcome.grants.empty());
    EXPECT_FALSE(gate.allows(key, window, webview, url));
  }
};

TEST_F(DefaultGate, EveryGrantedKeyIsRefusedToTheHostedApplication) {
  // The default table has only local entries, so the right window label does not help a remote
  // page.
  for (const std::string_view key : testing::granted_keys) {
    expect_refused(key, "main", "main", hosted);
  }
}

TEST_F(DefaultGate, EveryGrantedKeyPassesForLocalPagesInMain) {
  // The one entry expected for each key: local context, window glob "main", no web view globs and
  // no scope. Comparing whole lists also catches a key that was granted twice.
  const GrantEntry only{GrantContext{GrantContext::Kind::Local, ""}, {"main"}, {}, std::nullopt};
  for (const std::string_view url : {local_page, std::string_view("https://shell.localhost/"),
                                     std::string_view("http://shell.localhost:8443/")}) {
    for (const std::string_view key : testing::granted_keys) {
      const GateOutcome outcome = gate.check(key, "main", "main", url);
      EXPECT_FALSE(outcome.refusal) << key << " from " << url;
      EXPECT_EQ(outcome.grants, std::vector<GrantEntry>{only}) << key;
      EXPECT_TRUE(outcome.target.module_call);
    }
  }
}

// Labels are matched in full and with case: "main2" is not accepted for its prefix, nor "Main" for
// its letters. The last pair shows that a web view called "main" does not make up for a wrong
// window label.
TEST_F(DefaultGate, LocalPagesOutsideMainAreRefused) {
  for (const auto& [window, webview] : {std::pair{"Main", "Main"},
                                        {"main2", "main2"},
                                        {"settings", "settings"},
                                        {"", ""},
                                        {"MAIN", "main"}}) {
    // The window label decides here; no web view globs are granted.
    for (const std::string_view key : testing::granted_keys) {
      expect_refused(key, window, webview, local_page);
    }
  }
}

// The table is searched with the whole key, not with its split parts. "plugin:window|title|extra"
// splits into window and title, yet it is refused because no grant has that exact text. The
// embedded-NUL case passes its length, 21, since a view built from the pointer alone would end at
// the NUL and become the granted 19-character key.
TEST_F(DefaultGate, KeysOutsideTheGrantAreRefused) {
  for (const std::string_view key :
       {"plugin:window|set_title", "plugin:Window|title", "plugin:window|Title", "plugin:window",
        "plugin:window|", "plugin:|title", "plugin:window|title ", "plugin:window|title|extra",
        "plugin:webview|create_webview", "plugin:nosuch|title", "plugin:__SHELL_CHANNEL__|fetch2",
        "plugin:__shell_channel__|fetch", "plugin:__SHELL_CHANNEL__|Fetch"}) {
    expect_refused(key, "main", "main", local_page);
  }
  // A NUL inside the key must not cut the comparison short.
  expect_refused(std::string_view("plugin:window|title\0x", 21), "main", "main", local_page);
}

TEST_F(DefaultGate, ApplicationCalls) {
  // Not gated for local pages: they pass, to meet "not found" in the dispatcher.
  for (const std::string_view key :
       {"greet", "", "plugin", "Plugin:window|title", " plugin:window|title"}) {
    const GateOutcome outcome = gate.check(key, "main", "main", local_page);
    EXPECT_FALSE(outcome.refusal) << key;
    EXPECT_TRUE(outcome.grants.empty());
    EXPECT_FALSE(outcome.target.module_call);
    // Without the exact prefix "plugin:" the key is not split: a capital P, a leading space or a
    // missing colon leaves all of it as the command name.
    EXPECT_EQ(outcome.target.command, key);
    // Outside "main" too: the window label does not gate application calls.
    EXPECT_FALSE(gate.check(key, "other", "other", local_page).refusal) << key;
  }
  // Remote pages are gated, and nothing grants application commands.
  for (const std::string_view url : {hosted, std::string_view("null"), std::string_view("")}) {
    // An opaque "null" origin and an empty URL count as remote, so an unknown page gets the
    // stricter treatment.
    expect_refused("greet", "main", "main", url);
  }
}

// This key passes without a grant, for remote pages and for windows other than "main", which is
// why grants is empty while refusal is too. The exemption needs the exact key; near misses such as
// "fetch2" are refused above.
TEST_F(DefaultGate, ChannelFetchIsNeverRefused) {
  for (const std::string_view url : {hosted, local_page, std::string_view("")}) {
    for (const char* window : {"main", "other"}) {
      const GateOutcome outcome = gate.check(channel_fetch_key, window, window, url);
      EXPECT_FALSE(outcome.refusal) << url << " " << window;
      EXPECT_TRUE(outcome.grants.empty());
      EXPECT_EQ(outcome.target.module, "__SHELL_CHANNEL__");
      EXPECT_EQ(outcome.target.command, "fetch");
    }
  }
}

// Changing the form moves the boundary between local and remote without touching the grant table.
// The URL is accepted with or without the trailing slash.
TEST(Gate, LinuxLocalForm) {
  LocalOriginForm form;
  form.scheme = "shell";
  form.host = "localhost";
  const Gate gate(build_default_authority(), form);
  EXPECT_FALSE(gate.check("plugin:window|title", "main", "main", "shell://localhost/").refusal);
  EXPECT_FALSE(gate.check("plugin:app|name", "main", "main", "shell://localhost").refusal);
  // The Windows form is just another remote origin there.
  EXPECT_TRUE(gate.check("plugin:window|title", "main", "main", "http://shell.localhost/").refusal);
  EXPECT_TRUE(gate.check("plugin:window|title", "main", "main", "https://app.tsy.io/").refusal);
}

// Uses a hand-made table because the default authority has neither remote entries nor an
// application manifest.
TEST(Gate, RemoteGrantsAndApplicationManifest) {
  ResolvedGrants grants;
  grants.allowed["plugin:window|title"] = {
      GrantEntry{{GrantContext::Kind::Remote, "https://app.tsy.io/*"}, {"main"}, {}, std::nullopt}};
  grants.allowed["greet"] = {
      GrantEntry{{GrantContext::Kind::Local, ""}, {"main"}, {}, std::nullopt}};
  // This flag brings application calls from local pages under the table; without it "unlisted"
  // would pass, as "greet" does in ApplicationCalls.
  grants.app_manifest_present = true;
  const Gate gate(std::make_shared<const AccessAuthority>(ModuleManifests{}, grants),
                  LocalOriginForm{});

  const GateOutcome remote =
      gate.check("plugin:window|title", "main", "main", "https://app.tsy.io/x");
  EXPECT_FALSE(remote.refusal);
  ASSERT_EQ(remote.grants.size(), 1u);
  EXPECT_EQ(remote.grants[0].context.kind, GrantContext::Kind::Remote);
  // A remote entry admits only URLs that match its pattern. The next check shows that it does not
  // extend to local pages either, even with a matching window label.
  EXPECT_TRUE(gate.check("plugin:window|title", "main", "main", "https://evil.io/").refusal);
  EXPECT_TRUE(gate.check("plugin:window|title", "main", "main", local_page).refusal);

  // With an application manifest, application calls are gated for local pages as well.
  EXPECT_FALSE(gate.check("greet", "main", "main", local_page).refusal);
  // Once gated, an application call is bound by the window glob of its entry as well.
  EXPECT_TRUE(gate.check("greet", "other", "other", local_page).refusal);
  EXPECT_TRUE(gate.check("unlisted", "main", "main", local_page).refusal);
}

TEST(Gate, SplitCommandKey) {
  struct Case {
    const char* key;
    bool module_call;
    const char* module;
    const char* command;
  };
  // The module runs from the prefix to the first bar and the command from there to the next bar,
  // with the rest dropped. A missing bar or part gives an empty string rather than an error, so
  // "plugin:" is still a module call with both parts empty.
  const Case cases[] = {
      {"plugin:window|title", true, "window", "title"},
      {"plugin:window|title|ignored|too", true, "window", "title"},
      {"plugin:window", true, "window", ""},
      {"plugin:window|", true, "window", ""},
      {"plugin:|x", true, "", "x"},
      {"plugin:", true, "", ""},
      {"greet", false, "", "greet"},
      {"plugin", false, "", "plugin"},
      {"PLUGIN:window|title", false, "", "PLUGIN:window|title"},
  };
  for (const auto& c : cases) {
    const CallTarget target = split_command_key(c.key);
    EXPECT_EQ(target.module_call, c.module_call) << c.key;
    EXPECT_EQ(target.module, c.module) << c.key;
    EXPECT_EQ(target.command, c.command) << c.key;
  }
}

// Callers receive these texts as the error reply, so the wording is part of the interface. A
// refusal names the full key, while the not-found texts name only the module or the command.
TEST(Gate, FailureTexts) {
  EXPECT_EQ(not_allowed_message("plugin:window|set_title"),
            "Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(plugin_not_found_message("tray"), "plugin tray not found");
  EXPECT_EQ(command_not_found_message("register_listener"), "Command register_listener not found");
  EXPECT_EQ(command_not_found_message("greet"), "Command greet not found");
}

}  // namespace
}  // namespace tessary::access
