#include "bridge/events.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "bridge/scripts.hpp"

namespace tessary::bridge {
namespace {

constexpr std::string_view kDeliveryName = "__internal_unstable_listeners_function_id__";

struct KindName {
  ListenerTarget::Kind kind;
  std::string_view name;
};
constexpr KindName kKindNames[] = {
    {ListenerTarget::Kind::Any, "Any"},
    {ListenerTarget::Kind::AnyLabel, "AnyLabel"},
    {ListenerTarget::Kind::App, "App"},
    {ListenerTarget::Kind::Window, "Window"},
    {ListenerTarget::Kind::Webview, "Webview"},
    {ListenerTarget::Kind::WebviewWindow, "WebviewWindow"},
};

// JSON text safe to embed in a script: ASCII only, invalid UTF-8 replaced rather than thrown on,
// so a file name with broken bytes cannot stop a delivery.
std::string script_json(const Json& value) {
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string type_description(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string:
      return "string " + script_json(value);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

}  // namespace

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
    throw std::invalid_argument("invalid type: " + type_description(value) +
                                ", expected internally tagged enum ListenerTarget");
  }
  auto kind_it = value.find("kind");
  if (kind_it == value.end()) throw std::invalid_argument("missing field `kind`");
  if (!kind_it->is_string()) {
    throw std::invalid_argument("invalid type: " + type_description(*kind_it) +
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
  if (has_label(target.kind)) {
    auto label_it = value.find("label");
    if (label_it == value.end()) throw std::invalid_argument("missing field `label`");
    if (!label_it->is_string()) {
      throw std::invalid_argument("invalid type: " + type_description(*label_it) +
                                  ", expected a string");
    }
    target.label = label_it->get<std::string>();
  }
  return target;
}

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
  if (listener.kind == K::Any || rule.kind == R::All) return true;
  if (rule.kind == R::App) return listener.kind == K::App;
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
    case R::WindowEvent:
      return listener.kind == K::Window || listener.kind == K::WebviewWindow;
    case R::WebviewEvent:
      return listener.kind == K::Webview || listener.kind == K::WebviewWindow;
    default:
      return false;
  }
}

ListenerIdCounter& process_listener_ids() {
  static ListenerIdCounter counter;
  return counter;
}

std::string delivery_script(std::string_view event, std::string_view payload_json,
                            const std::vector<std::uint32_t>& ids) {
  std::string script;
  script.reserve(128 + event.size() + payload_json.size() + ids.size() * 11);
  script += "(function () { var deliver = window[\"";
  script += kDeliveryName;
  script += "\"]; if (typeof deliver === \"function\") { deliver({ event: ";
  script += script_json(event);
  script += ", payload: ";
  script += payload_json;
  script += " }, [";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) script += ',';
    script += std::to_string(ids[i]);
  }
  script += "]); } })();";
  return script;
}

struct EventHub::Impl {
  struct Listener {
    std::uint32_t id;
    ListenerTarget target;
  };
  // web view label -> event name -> listeners, in registration order.
  using ByName = std::map<std::string, std::vector<Listener>, std::less<>>;

  Eval eval;
  mutable std::mutex mu;
  std::map<std::string, ByName, std::less<>> table;
};

EventHub::EventHub(Eval eval) : impl_(std::make_unique<Impl>()) {
  impl_->eval = std::move(eval);
}
EventHub::~EventHub() = default;

std::uint32_t EventHub::listen(std::string_view webview_label, std::string_view name,
                               const ListenerTarget& target, std::uint32_t handler) {
  const std::uint32_t id = process_listener_ids().next();
  // The page record comes first so an event delivered right after the table entry finds it.
  impl_->eval(std::string(webview_label), listen_script(name, id, target.to_json(), handler));
  std::lock_guard lock(impl_->mu);
  auto view = impl_->table.find(webview_label);
  if (view == impl_->table.end())
    view = impl_->table.emplace(std::string(webview_label), Impl::ByName{}).first;
  auto entry = view->second.find(name);
  if (entry == view->second.end())
    entry = view->second.emplace(std::string(name), std::vector<Impl::Listener>{}).first;
  entry->second.push_back({id, target});
  return id;
}

void EventHub::unlisten(std::string_view name, std::uint32_t id) {
  std::lock_guard lock(impl_->mu);
  for (auto view = impl_->table.begin(); view != impl_->table.end();) {
    auto entry = view->second.find(name);
    if (entry != view->second.end()) {
      std::erase_if(entry->second, [id](const Impl::Listener& l) { return l.id == id; });
      if (entry->second.empty()) view->second.erase(entry);
    }
    view = view->second.empty() ? impl_->table.erase(view) : std::next(view);
  }
}

void EventHub::deliver(const DeliveryRule& rule, std::string_view name, const Json& payload) {
  const std::string payload_json = script_json(payload);
  std::vector<std::uint32_t> ids;
  std::lock_guard lock(impl_->mu);
  for (const auto& [label, by_name] : impl_->table) {
    auto entry = by_name.find(name);
    if (entry == by_name.end() || entry->second.empty()) continue;
    ids.clear();
    for (const auto& listener : entry->second) {
      if (listener_qualifies(listener.target, rule)) ids.push_back(listener.id);
    }
    // Sent even with no qualifying id: the page then simply calls nothing.
    impl_->eval(label, delivery_script(name, payload_json, ids));
  }
}

void EventHub::emit(std::string_view name, const Json& payload) {
  deliver({DeliveryRule::Kind::All, {}}, name, payload);
}

void EventHub::emit_to(const ListenerTarget& target, std::string_view name, const Json& payload) {
  deliver(DeliveryRule::for_target(target), name, payload);
}

void EventHub::emit_to_window(std::string_view window_label, std::string_view name,
                              const Json& payload) {
  deliver({DeliveryRule::Kind::WindowEvent, window_label}, name, payload);
}

void EventHub::emit_to_webview(std::string_view webview_label, std::string_view name,
                               const Json& payload) {
  deliver({DeliveryRule::Kind::WebviewEvent, webview_label}, name, payload);
}

void EventHub::emit_to_any_label(std::string_view label, std::string_view name,
                                 const Json& payload) {
  deliver({DeliveryRule::Kind::AnyLabel, label}, name, payload);
}

bool EventHub::holds_close(std::string_view window_label) const {
  using K = ListenerTarget::Kind;
  std::lock_guard lock(impl_->mu);
  for (const auto& [label, by_name] : impl_->table) {
    auto entry = by_name.find(kCloseRequestedEvent);
    if (entry == by_name.end()) continue;
    for (const auto& listener : entry->second) {
      const auto kind = listener.target.kind;
      if ((kind == K::Window || kind == K::WebviewWindow) &&
          listener.target.label == window_label) {
        return true;
      }
    }
  }
  return false;
}

void EventHub::forget_webview(std::string_view webview_label) {
  std::lock_guard lock(impl_->mu);
  auto view = impl_->table.find(webview_label);
  if (view != impl_->table.end()) impl_->table.erase(view);
}

std::size_t EventHub::listener_count() const {
  std::lock_guard lock(impl_->mu);
  std::size_t count = 0;
  for (const auto& [label, by_name] : impl_->table) {
    for (const auto& [name, listeners] : by_name) count += listeners.size();
  }
  return count;
}

}  // namespace tessary::bridge
