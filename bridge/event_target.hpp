// Event targets as pages name them, which listeners a delivery reaches, and the script that
// delivers an event to a page.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"

namespace tessary::bridge {

// Which events a page listener wants. JSON form: {"kind": "...", "label": "..."}; the label is
// present for the kinds that carry one.
struct ListenerTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;  // AnyLabel, Window, Webview and WebviewWindow only

  static bool has_label(Kind kind) { return kind != Kind::Any && kind != Kind::App; }
  Json to_json() const;
  // Throws std::invalid_argument with a reader-style description of the fault.
  static ListenerTarget from_json(const Json& value);
  bool operator==(const ListenerTarget&) const = default;
};

std::string_view listener_kind_name(ListenerTarget::Kind kind);

// Which listener targets an event reaches besides "Any" (which every delivery reaches).
struct DeliveryRule {
  enum class Kind {
    All,            // emit, or emit_to target Any
    AnyLabel,       // emit_to target AnyLabel L
    App,            // emit_to target App
    Window,         // emit_to target Window L
    Webview,        // emit_to target Webview L
    WebviewWindow,  // emit_to target WebviewWindow L
    WindowEvent,    // a window's own event (resize, move, ...) of window L
    WebviewEvent,   // a web view's own event of web view L
  };
  Kind kind = Kind::All;
  std::string_view label;

  static DeliveryRule for_target(const ListenerTarget& target);
};

bool listener_qualifies(const ListenerTarget& listener, const DeliveryRule& rule);

// JSON text safe to embed in a script: ASCII only, invalid UTF-8 replaced rather than thrown on,
// so a file name with broken bytes cannot stop a delivery.
std::string script_json(const Json& value);

// The script one delivery evaluates in a web view: calls the page's delivery function, when it
// has one, with the event and the ids of that web view's qualifying listeners.
std::string delivery_script(std::string_view event, std::string_view payload_json,
                            const std::vector<std::uint32_t>& ids);

}  // namespace tessary::bridge
