// The handlers of one event, in registration order, removable by token.
#pragma once

#include <utility>
#include <vector>

#include "tests/windows/runtime_common/com_object.hpp"

namespace tessary::testing::forwarding {

template <typename Handler>
class EventList {
 public:
  EventList() = default;
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;
  ~EventList() { clear(); }

  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    handler->AddRef();
    token->value = ++last_;
    entries_.emplace_back(token->value, handler);
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == token.value) {
        it->second->Release();
        entries_.erase(it);
        break;
      }
    }
    return S_OK;
  }
  void clear() {
    for (auto& [token, handler] : std::exchange(entries_, {})) handler->Release();
  }
  bool empty() const { return entries_.empty(); }

  // Calls every handler with `args...`. A handler may add or remove handlers, or close the web
  // view, while it runs: the walk goes over a held copy.
  template <typename... Args>
  void raise(Args... args) {
    auto snapshot = entries_;
    for (auto& [token, handler] : snapshot) handler->AddRef();
    for (auto& [token, handler] : snapshot) {
      handler->Invoke(args...);
      handler->Release();
    }
  }

 private:
  std::vector<std::pair<INT64, Handler*>> entries_;
  INT64 last_ = 0;
};

}  // namespace tessary::testing::forwarding
