// Event names and listener targets from hostile pages. Input: the event name, a newline, then a
// JSON listener target, a newline and a JSON payload. Checks that names follow their rule, that
// a target read from JSON writes back to the same target, and that the listener table delivers
// and forgets without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bridge/event_target.hpp"
#include "bridge/text_checks.hpp"
#include "context/utf8.hpp"
#include "fuzz/input_lines.hpp"
#include "modules/event_name.hpp"
#include "shell/event_hub.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view name = fuzz::next_line(rest);
  const std::string_view target_text = fuzz::next_line(rest);
  const std::string_view payload_text = rest;

  const bool valid = modules::is_valid_event_name(name);
  if (valid && !is_valid_utf8(name)) std::abort();
  if (valid && name.find_first_of(" \t\"'\\<>") != std::string_view::npos) std::abort();

  if (!bridge::json_depth_within_limit(target_text) ||
      !bridge::json_depth_within_limit(payload_text)) {
    return 0;
  }
  const Json target_json = Json::parse(target_text, nullptr, false);
  Json payload = Json::parse(payload_text, nullptr, false);
  if (payload.is_discarded()) payload = nullptr;
  if (target_json.is_discarded()) return 0;

  bridge::ListenerTarget target;
  try {
    target = bridge::ListenerTarget::from_json(target_json);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  if (!(bridge::ListenerTarget::from_json(target.to_json()) == target)) std::abort();

  std::size_t delivered = 0;
  bridge::EventHub hub([&](const std::string&, std::string script) {
    if (script.empty()) std::abort();
    ++delivered;
  });
  if (!valid) return 0;
  const std::string event(name);
  const std::uint32_t id = hub.listen("main", event, target, 7);
  hub.listen("other", event, bridge::ListenerTarget{}, 8);
  hub.emit(event, payload);
  hub.emit_to(target, event, payload);
  if (!target.label.empty()) {
    hub.emit_to_window(target.label, event, payload);
    hub.emit_to_webview(target.label, event, payload);
    hub.emit_to_any_label(target.label, event, payload);
    (void)hub.holds_close(target.label);
  }
  hub.unlisten(event, id);
  hub.forget_webview("other");
  if (hub.listener_count() != 0) std::abort();
  return 0;
}
