#include "host/win32/policy/webview_commands.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace tessary::host {

double zoom_factor_of(const Json& value) {
  if (!value.is_number()) throw std::invalid_argument("a zoom factor is a number");
  const double factor = value.get<double>();
  if (!std::isfinite(factor) || factor <= 0) {
    throw std::invalid_argument("a zoom factor is a finite number greater than 0");
  }
  return factor;
}

std::vector<DevToolsCall> editing_key_events(std::string_view command) {
  // The engine's own editing commands, named as its key events carry them.
  static constexpr std::pair<std::string_view, std::string_view> kCommands[] = {
      {"copy", "copy"}, {"cut", "cut"},   {"paste", "paste"},
      {"undo", "undo"}, {"redo", "redo"}, {"select_all", "selectAll"},
  };
  for (const auto& [name, engine_command] : kCommands) {
    if (command != name) continue;
    const std::string down = std::string(R"({"type":"rawKeyDown","commands":[")") +
                             std::string(engine_command) + R"("]})";
    return {{"Input.dispatchKeyEvent", down}, {"Input.dispatchKeyEvent", R"({"type":"keyUp"})"}};
  }
  return {};
}

void OrderedDevToolsCalls::run(std::vector<DevToolsCall> calls) {
  for (DevToolsCall& call : calls) queued_.push_back(std::move(call));
  if (in_flight_ == 0) send_next();
}

void OrderedDevToolsCalls::reset() {
  queued_.clear();
  in_flight_ = 0;
}

void OrderedDevToolsCalls::send_next() {
  while (!queued_.empty()) {
    DevToolsCall call = std::move(queued_.front());
    queued_.pop_front();
    const std::uint64_t id = ++last_id_;
    in_flight_ = id;
    // Only the completion of the call in flight moves on: not a second report of it, nor one
    // from before a reset.
    const bool sent = send_(call, [this, id] {
      if (in_flight_ != id) return;
      in_flight_ = 0;
      send_next();
    });
    if (sent) return;
    if (in_flight_ == id) in_flight_ = 0;
  }
}

}  // namespace tessary::host
