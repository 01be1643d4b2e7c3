/*
 * Each command checks its arguments before it touches the shell's event hub, so a rejected call
 * leaves the listeners as they were. Event names go through the shared name rule, and targets
 * through the bridge's JSON reader. listen also passes on the caller's web view label and a guard
 * built from its page and document, while unlisten takes the event name and the listener id
 * together.
 */
#include "modules/event_module.hpp"

#include "bridge/scripts.hpp"
#include "modules/event_name.hpp"
#include "modules/table_module.hpp"
#include "shell/event_hub.hpp"
#include "shell/shell.hpp"

namespace tessary::modules {
namespace {

// The exception carries kEventNameRule as its text. An empty name passes the rule.
std::string read_event_name(const Json& value) {
  std::string name = read_string(value);
  if (!is_valid_event_name(name)) throw std::invalid_argument(std::string(kEventNameRule));
  return name;
}

bridge::ListenerTarget read_target(const Json& value) {
  return bridge::ListenerTarget::from_json(value);
}

// An absent payload is delivered as null.
Json payload_of(const Call& c) {
  const Json* payload = c.args.find("payload");
  return payload ? *payload : Json(nullptr);
}

class EventModule : public TableModule {
 public:
  EventModule() : TableModule("event") {
    on("listen", [](const Call& c) -> Result {
      const std::string event = c.args.read("event", read_event_name);
      const auto target = c.args.read("target", read_target);
      const std::uint32_t handler = c.args.u32("handler");
      // A call with no frame passes null here; otherwise the pointer refers to the frame inside
      // the call's own invocation.
      return c.shell().events().listen(
          c.inv.webview_label, event, target, handler, c.inv.frame ? &*c.inv.frame : nullptr,
          bridge::document_guard(c.inv.request.page_url, c.inv.request.document_id));
    });
    on("unlisten", [](const Call& c) -> Result {
      const std::string event = c.args.read("event", read_event_name);
      const std::uint32_t id = c.args.u32("eventId");
      c.shell().events().unlisten(event, id);
      return nullptr;
    });
    on("emit", [](const Call& c) -> Result {
      const std::string event = c.args.read("event", read_event_name);
      c.shell().events().emit(event, payload_of(c));
      return nullptr;
    });
    on("emit_to", [](const Call& c) -> Result {
      const auto target = c.args.read("target", read_target);
      const std::string event = c.args.read("event", read_event_name);
      c.shell().events().emit_to(target, event, payload_of(c));
      return nullptr;
    });
  }

  std::string init_script(const Shell&) const override { return bridge::event_module_script(); }
};

}  // namespace

std::unique_ptr<CommandModule> make_event_module() {
  return std::make_unique<EventModule>();
}

}  // namespace tessary::modules
