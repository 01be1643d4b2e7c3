// Feeds the gate hostile keys, labels and page URLs and checks that it never grants more than the
// program's one capability allows. Input: key, window label, web view label and URL, separated
// by newlines (missing fields are empty).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "access/authority.hpp"
#include "access/gate.hpp"
#include "access/grants.hpp"
#include "fuzz/input_lines.hpp"

namespace {

using namespace tessary::access;

LocalOriginForm linux_form() {
  LocalOriginForm form;
  form.scheme = "shell";
  form.host = "localhost";
  return form;
}

// A table with globs and Remote patterns, so those matchers see hostile labels and URLs too.
std::shared_ptr<const AccessAuthority> patterned_authority() {
  ResolvedGrants grants;
  grants.allowed["plugin:window|title"] = {
      GrantEntry{{GrantContext::Kind::Remote, "https://:sub.tsy.io/users/:id/*"},
                 {"ma[!x]n*"},
                 {"pane-?"},
                 std::nullopt},
      GrantEntry{{GrantContext::Kind::Local, ""}, {"*w*i*n*d*o*w*"}, {}, std::nullopt}};
  grants.denied["plugin:window|title"] = {
      GrantEntry{{GrantContext::Kind::Remote, "*://evil.*/*"}, {}, {}, std::nullopt}};
  return std::make_shared<const AccessAuthority>(ModuleManifests{}, grants);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto authority = build_default_authority();
  static const Gate windows_gate(authority, LocalOriginForm{});
  static const Gate linux_gate(authority, linux_form());
  static const Gate patterned_gate(patterned_authority(), LocalOriginForm{});

  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view key = tessary::fuzz::next_line(rest);
  const std::string_view window = tessary::fuzz::next_line(rest);
  const std::string_view webview = tessary::fuzz::next_line(rest);
  const std::string_view url = tessary::fuzz::next_line(rest);

  for (const Gate* gate : {&windows_gate, &linux_gate}) {
    const GateOutcome outcome = gate->check(key, window, webview, url);
    if (outcome.refusal) {
      if (*outcome.refusal != not_allowed_message(key) || !outcome.grants.empty()) std::abort();
      continue;
    }
    // A module call may pass only for a local page in "main", with a key of the table.
    if (key.starts_with("plugin:") && key != channel_fetch_key) {
      if (window != "main" || !gate->classifier().is_local(url)) std::abort();
      if (!authority->grants().allowed.contains(key) || outcome.grants.size() != 1) std::abort();
    }
    // A remote page may make no call at all except the channel fetch.
    if (!gate->classifier().is_local(url) && key != channel_fetch_key) std::abort();
  }
  (void)patterned_gate.check(key, window, webview, url);
  return 0;
}
