#include "shell/event_hub.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "bridge/scripts.hpp"

namespace tessary::bridge {

ListenerIdCounter& process_listener_ids() {
  static ListenerIdCounter counter;
  return counter;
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
