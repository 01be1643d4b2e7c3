// Decisions behind the web view commands the Windows host carries out on the runtime: which zoom
// factor may be set, and which DevTools key events carry an editing command, sent one after
// another.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"

namespace tessary::host {

// The factor `set_webview_zoom` asks for: a finite number above 0 (the runtime does not allow 0
// or less and says nothing of the others). Throws std::invalid_argument with the reason.
double zoom_factor_of(const Json& value);

struct DevToolsCall {
  std::string method;
  std::string params;  // JSON text
};

// The key events that carry an editing command ("copy", "cut", "paste", "undo", "redo",
// "select_all") to the focused element, in dispatch order; none for any other name.
std::vector<DevToolsCall> editing_key_events(std::string_view command);

// DevTools calls whose order matters. The runtime may process calls out of order, so each call
// is sent only once the one before it has completed. One per web view, on its thread.
class OrderedDevToolsCalls {
 public:
  // Sends one call; `completed` runs once when the runtime reports its completion. Returns false
  // when the call could not be sent: no completion comes, and the next call goes at once.
  using Completed = std::function<void()>;
  using Send = std::function<bool(const DevToolsCall&, Completed completed)>;

  explicit OrderedDevToolsCalls(Send send) : send_(std::move(send)) {}

  // Queues the calls behind those not yet completed.
  void run(std::vector<DevToolsCall> calls);
  // The engine the calls went to is gone: what is queued is dropped, and a completion that
  // still comes from it moves nothing.
  void reset();

  bool idle() const { return in_flight_ == 0 && queued_.empty(); }

 private:
  void send_next();

  Send send_;
  std::deque<DevToolsCall> queued_;
  std::uint64_t in_flight_ = 0;  // the id of the call awaiting its completion, 0 for none
  std::uint64_t last_id_ = 0;
};

}  // namespace tessary::host
