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
  // event name -> listeners, in registration order.
  using ByName = std::map<std::string, std::vector<Listener>, std::less<>>;
  // The listeners of one document: the web view's top document (key "", no eval of its own), or
  // an iframe's document with a channel of its own, which receives its deliveries itself.
  // Documents that named themselves are scopes of their own, so each one's scripts carry its
  // guard: two documents of one frame never share a delivery.
  struct Scope {
    std::function<void(std::string)> eval;
    DocumentToken document;
    DocumentGuard guard;
    ByName by_name;
    bool live() const { return document.live(); }
  };
  // web view label -> document key (frame key, a line feed, document id) -> its listeners.
  using Scopes = std::map<std::string, Scope, std::less<>>;

  // Runs `script` in the scope's document.
  void run(const std::string& label, const Scope& scope, std::string_view script) const {
    std::string text = guarded_script(scope.guard, script);
    if (scope.eval) {
      scope.eval(std::move(text));
    } else {
      eval(label, std::move(text));
    }
  }
  // Drops the scopes of frame documents that have ended, and empty entries.
  void prune() {
    for (auto view = table.begin(); view != table.end();) {
      std::erase_if(view->second, [](const auto& entry) {
        return !entry.second.live() || entry.second.by_name.empty();
      });
      view = view->second.empty() ? table.erase(view) : std::next(view);
    }
  }

  Eval eval;
  mutable std::mutex mu;
  std::map<std::string, Scopes, std::less<>> table;
};

EventHub::EventHub(Eval eval) : impl_(std::make_unique<Impl>()) {
  impl_->eval = std::move(eval);
}
EventHub::~EventHub() = default;

std::uint32_t EventHub::listen(std::string_view webview_label, std::string_view name,
                               const ListenerTarget& target, std::uint32_t handler,
                               const FrameDocument* frame, const DocumentGuard& guard) {
  const std::uint32_t id = process_listener_ids().next();
  std::lock_guard lock(impl_->mu);
  auto view = impl_->table.find(webview_label);
  if (view == impl_->table.end())
    view = impl_->table.emplace(std::string(webview_label), Impl::Scopes{}).first;
  const std::string key = (frame ? frame->key : std::string()) + "\n" + guard.id;
  auto scope = view->second.find(key);
  if (scope != view->second.end() && !scope->second.live()) {
    view->second.erase(scope);
    scope = view->second.end();
  }
  if (scope == view->second.end()) {
    Impl::Scope fresh;
    if (frame) {
      fresh.eval = frame->eval;
      fresh.document = frame->document;
    }
    fresh.guard = guard;
    scope = view->second.emplace(key, std::move(fresh)).first;
  }
  // The page record comes first so an event delivered right after the table entry finds it.
  impl_->run(view->first, scope->second, listen_script(name, id, target.to_json(), handler));
  auto entry = scope->second.by_name.find(name);
  if (entry == scope->second.by_name.end())
    entry = scope->second.by_name.emplace(std::string(name), std::vector<Impl::Listener>{}).first;
  entry->second.push_back({id, target});
  return id;
}

void EventHub::unlisten(std::string_view name, std::uint32_t id) {
  std::lock_guard lock(impl_->mu);
  for (auto& [label, scopes] : impl_->table) {
    for (auto& [key, scope] : scopes) {
      auto entry = scope.by_name.find(name);
      if (entry == scope.by_name.end()) continue;
      std::erase_if(entry->second, [id](const Impl::Listener& l) { return l.id == id; });
      if (entry->second.empty()) scope.by_name.erase(entry);
    }
  }
  impl_->prune();
}

void EventHub::deliver(const DeliveryRule& rule, std::string_view name, const Json& payload) {
  const std::string payload_json = script_json(payload);
  std::vector<std::uint32_t> ids;
  std::lock_guard lock(impl_->mu);
  impl_->prune();
  for (const auto& [label, scopes] : impl_->table) {
    for (const auto& [key, scope] : scopes) {
      auto entry = scope.by_name.find(name);
      if (entry == scope.by_name.end() || entry->second.empty()) continue;
      ids.clear();
      for (const auto& listener : entry->second) {
        if (listener_qualifies(listener.target, rule)) ids.push_back(listener.id);
      }
      // Sent even with no qualifying id: the page then simply calls nothing.
      impl_->run(label, scope, delivery_script(name, payload_json, ids));
    }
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
  for (const auto& [label, scopes] : impl_->table) {
    for (const auto& [key, scope] : scopes) {
      // A frame document that has ended holds nothing, even before its scope is pruned.
      if (!scope.live()) continue;
      auto entry = scope.by_name.find(kCloseRequestedEvent);
      if (entry == scope.by_name.end()) continue;
      for (const auto& listener : entry->second) {
        const auto kind = listener.target.kind;
        if ((kind == K::Window || kind == K::WebviewWindow) &&
            listener.target.label == window_label) {
          return true;
        }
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
  for (const auto& [label, scopes] : impl_->table) {
    for (const auto& [key, scope] : scopes) {
      if (!scope.live()) continue;
      for (const auto& [name, listeners] : scope.by_name) count += listeners.size();
    }
  }
  return count;
}

}  // namespace tessary::bridge
