/*
 * Translates listener targets between JSON and their C++ form, decides which listeners an event
 * reaches, and writes the script that delivers it. The target of an emit becomes a DeliveryRule, a
 * listener is tested against that rule, and the ids of those that qualify go into the script for
 * their web view.
 */
#include "bridge/event_target.hpp"

#include "bridge/value_description.hpp"

namespace tessary::bridge {
namespace {

constexpr std::string_view kDeliveryName = "__internal_unstable_listeners_function_id__";

struct KindName {
  ListenerTarget::Kind kind;
  std::string_view name;
};
// Read in both directions. A kind without a row here would be written out as "Any" by
// listener_kind_name and refused by from_json, whose error text also lists the names by hand.
constexpr KindName kKindNames[] = {
    {ListenerTarget::Kind::Any, "Any"},
    {ListenerTarget::Kind::AnyLabel, "AnyLabel"},
    {ListenerTarget::Kind::App, "App"},
    {ListenerTarget::Kind::Window, "Window"},
    {ListenerTarget::Kind::Webview, "Webview"},
    {ListenerTarget::Kind::WebviewWindow, "WebviewWindow"},
};

}  // namespace

std::string script_json(const Json& value) {
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string_view listener_kind_name(ListenerTarget::Kind kind) {
  for (const auto& entry : kKindNames) {
    if (entry.kind == kind) return entry.name;
  }
  return "Any";
}

Json ListenerTarget::to_json() const {
  Json out = Json::object();
  out["kind"] = std::string(listener_kind_name(kind));
  if (has_label(kind)) out["label"] = label;
  return out;
}

ListenerTarget ListenerTarget::from_json(const Json& value) {
  if (!value.is_object()) {
    throw std::invalid_argument("invalid type: " + describe_value(value) +
                                ", expected internally tagged enum ListenerTarget");
  }
  auto kind_it = value.find("kind");
  if (kind_it == value.end()) throw std::invalid_argument("missing field `kind`");
  if (!kind_it->is_string()) {
    throw std::invalid_argument("invalid type: " + describe_value(*kind_it) +
                                ", expected variant identifier");
  }
  const auto& kind_text = kind_it->get_ref<const std::string&>();
  ListenerTarget target;
  bool known = false;
  for (const auto& entry : kKindNames) {
    if (entry.name == kind_text) {
      target.kind = entry.kind;
      known = true;
    }
  }
  if (!known) {
    throw std::invalid_argument("unknown variant `" + kind_text +
                                "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, "
                                "`Webview`, `WebviewWindow`");
  }
  // A label sent with Any or App is ignored and stays empty, so two App targets compare equal
  // whatever label the page added.
  if (has_label(target.kind)) {
    auto label_it = value.find("label");
    if (label_it == value.end()) throw std::invalid_argument("missing field `label`");
    if (!label_it->is_string()) {
      throw std::invalid_argument("invalid type: " + describe_value(*label_it) +
                                  ", expected a string");
    }
    target.label = label_it->get<std::string>();
  }
  return target;
}

// The rule's label is a view into target.label, not a copy, so the target must outlive the rule
// and keep its label unchanged.
DeliveryRule DeliveryRule::for_target(const ListenerTarget& target) {
  using K = ListenerTarget::Kind;
  switch (target.kind) {
    case K::Any:
      return {Kind::All, {}};
    case K::AnyLabel:
      return {Kind::AnyLabel, target.label};
    case K::App:
      return {Kind::App, {}};
    case K::Window:
      return {Kind::Window, target.label};
    case K::Webview:
      return {Kind::Webview, target.label};
    case K::WebviewWindow:
      return {Kind::WebviewWindow, target.label};
  }
  return {Kind::All, {}};
}

bool listener_qualifies(const ListenerTarget& listener, const DeliveryRule& rule) {
  using K = ListenerTarget::Kind;
  using R = DeliveryRule::Kind;
  // Settled before any label is compared: an Any listener hears every delivery, and an All rule
  // reaches even listeners that name a label.
  if (listener.kind == K::Any || rule.kind == R::All) return true;
  if (rule.kind == R::App) return listener.kind == K::App;
  // From here on the rule carries a label. App listeners have none and drop out, and the rest must
  // match it exactly before their kind counts. For a Window rule on "main", AnyLabel and Window
  // listeners on "main" qualify, but a WebviewWindow listener on "main" does not.
  if (listener.kind == K::App || listener.label != rule.label) return false;
  switch (rule.kind) {
    case R::AnyLabel:
      return true;
    case R::Window:
      return listener.kind == K::AnyLabel || listener.kind == K::Window;
    case R::Webview:
      return listener.kind == K::AnyLabel || listener.kind == K::Webview;
    case R::WebviewWindow:
      return listener.kind == K::AnyLabel || listener.kind == K::WebviewWindow;
    // A window's or web view's own events differ from emitted ones: they reach WebviewWindow
    // listeners but pass over AnyLabel.
    case R::WindowEvent:
      return listener.kind == K::Window || listener.kind == K::WebviewWindow;
    case R::WebviewEvent:
      return listener.kind == K::Webview || listener.kind == K::WebviewWindow;
    default:
      return false;
  }
}

std::string delivery_script(std::string_view event, std::string_view payload_json,
                            const std::vector<std::uint32_t>& ids) {
  std::string script;
  // Each id needs at most 11 characters: ten digits for 4294967295 and a comma. The total is only
  // an estimate, and the string grows if it falls short.
  script.reserve(128 + event.size() + payload_json.size() + ids.size() * 11);
  script += "(function () { var deliver = window[\"";
  script += kDeliveryName;
  script += "\"]; if (typeof deliver === \"function\") { deliver({ event: ";
  script += script_json(event);
  script += ", payload: ";
  // Inserted as it stands, unlike the event name, so the caller must pass finished JSON text, such
  // as script_json gives.
  script += payload_json;
  script += " }, [";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) script += ',';
    script += std::to_string(ids[i]);
  }
  script += "]); } })();";
  return script;
}

}  // namespace tessary::bridge
