// Requests of the page held open (with a deferral) until the shell's reply comes. The reply may
// come from any thread, but the runtime's objects are not free-threaded: they stay here, on the
// UI thread, and the reply carries only the id that finds them again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "host/win32/com_ptr.hpp"

namespace tessary::host::win32 {

class HeldRequests {
 public:
  struct Held {
    ComPtr<wv2::ICoreWebView2WebResourceRequestedEventArgs> args;
    ComPtr<wv2::ICoreWebView2Deferral> deferral;
  };

  std::uint64_t hold(Held held) {
    const std::uint64_t id = next_++;
    held_.emplace(id, std::move(held));
    return id;
  }
  // The request of `id`, once; none when it was answered or dropped.
  std::optional<Held> take(std::uint64_t id) {
    auto it = held_.find(id);
    if (it == held_.end()) return std::nullopt;
    Held held = std::move(it->second);
    held_.erase(it);
    return held;
  }

 private:
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, Held> held_;
};

}  // namespace tessary::host::win32
