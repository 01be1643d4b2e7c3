/*
 * Decides whether a page may issue a call and, if so, which grants go with it. One decision
 * routine serves both entry points: it classifies the page's URL, looks the key up in the
 * authority and applies the gating rule. check then adds the split key and either the refusal text
 * or copies of the matching entries, while allows returns the bare verdict.
 */
#include "access/gate.hpp"

#include <mutex>
#include <stdexcept>

#include "base/echo.hpp"

namespace tessary::access {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

struct Decision {
  bool allowed = false;
  std::optional<GrantMatch> match;
};

}  // namespace

CallTarget split_command_key(std::string_view key) {
  CallTarget target;
  if (!key.starts_with(plugin_prefix)) {
    target.command = std::string(key);
    return target;
  }
  target.module_call = true;
  const std::string_view rest = key.substr(plugin_prefix.size());
  // "plugin:window|set_title|x" gives module "window" and command "set_title"; without a bar the
  // module takes the whole rest, as substr accepts npos as a length.
  const auto bar = rest.find('|');
  target.module = std::string(rest.substr(0, bar));
  if (bar != std::string_view::npos) {
    const std::string_view after = rest.substr(bar + 1);
    target.command = std::string(after.substr(0, after.find('|')));
  }
  return target;
}

std::string not_allowed_message(std::string_view key) {
  return "Command " + echoed(key) + " not allowed by ACL";
}

std::string plugin_not_found_message(std::string_view module) {
  return "plugin " + echoed(module) + " not found";
}

std::string command_not_found_message(std::string_view name) {
  return "Command " + echoed(name) + " not found";
}

struct Gate::Impl {
  Impl(std::shared_ptr<const AccessAuthority> a, LocalOriginForm form)
      : authority(std::move(a)), classifier(std::move(form)) {}

  Decision decide(std::string_view key, std::string_view window_label,
                  std::string_view webview_label, std::string_view page_url) const {
    // The page URL is split once and shared by the classification and any Remote grant.
    const std::optional<UrlParts> parts = split_url(page_url);
    // A URL that does not split counts as remote, so even its application calls are gated.
    const bool local = parts && classifier.is_local(*parts);
    const OriginView origin{local ? CallOrigin::Kind::Local : CallOrigin::Kind::Remote, page_url,
                            parts ? &*parts : nullptr};

    Decision decision;
    bool app_manifest = false;
    {
      std::lock_guard lock(mu);
      decision.match = authority->lookup(key, window_label, webview_label, origin);
      app_manifest = authority->app_manifest_present();
    }
    const bool gated = key.starts_with(plugin_prefix) || app_manifest || !local;
    // An application call from a local page without a manifest passes with no match, so being
    // allowed does not imply grants. The fetch key passes by name alone, even against a denial.
    decision.allowed = !gated || decision.match.has_value() || key == channel_fetch_key;
    return decision;
  }

  std::shared_ptr<const AccessAuthority> authority;
  OriginClassifier classifier;
  mutable std::mutex mu;
};

Gate::Gate(std::shared_ptr<const AccessAuthority> authority, LocalOriginForm local_form) {
  // Checked before Impl exists, as decide uses the pointer without a test.
  if (!authority) throw std::invalid_argument("gate needs an access authority");
  impl_ = std::make_unique<Impl>(std::move(authority), std::move(local_form));
}

Gate::~Gate() = default;

GateOutcome Gate::check(std::string_view key, std::string_view window_label,
                        std::string_view webview_label, std::string_view page_url) const {
  const Decision decision = impl_->decide(key, window_label, webview_label, page_url);
  GateOutcome outcome;
  outcome.target = split_command_key(key);
  if (!decision.allowed) {
    outcome.refusal = not_allowed_message(key);
  } else if (decision.match) {
    // The match refers to the authority's own table, which the shared pointer in Impl keeps alive
    // after the lock is released.
    outcome.grants = decision.match->entries();
  }
  return outcome;
}

bool Gate::allows(std::string_view key, std::string_view window_label,
                  std::string_view webview_label, std::string_view page_url) const {
  return impl_->decide(key, window_label, webview_label, page_url).allowed;
}

const OriginClassifier& Gate::classifier() const {
  return impl_->classifier;
}

}  // namespace tessary::access
