// The shell's listener table and event delivery to pages.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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

// Listener ids: 32 bits, one atomic add per listen, wrapping after the largest value.
class ListenerIdCounter {
 public:
  explicit ListenerIdCounter(std::uint32_t start = 0) : next_(start) {}
  std::uint32_t next() { return next_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<std::uint32_t> next_;
};

// The one counter every shell of the process draws from.
ListenerIdCounter& process_listener_ids();

// The script one delivery evaluates in a web view: calls the page's delivery function, when it
// has one, with the event and the ids of that web view's qualifying listeners.
std::string delivery_script(std::string_view event, std::string_view payload_json,
                            const std::vector<std::uint32_t>& ids);

// The shell side of events. The window layer emits through emit / emit_to_window /
// emit_to_webview / emit_to_any_label; the event module adds listen, unlisten and emit_to.
// All methods are safe from any thread.
class EventHub {
 public:
  // Evaluates a script in the web view with that label (any thread).
  using Eval = std::function<void(const std::string& webview_label, std::string script)>;
  explicit EventHub(Eval eval);
  ~EventHub();
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  // Registers a listener of web view `webview_label`: records it in the page first, then in the
  // table. Returns the new listener id.
  std::uint32_t listen(std::string_view webview_label, std::string_view name,
                       const ListenerTarget& target, std::uint32_t handler);
  // Removes the listener with this id under this name, in every web view. No script runs.
  void unlisten(std::string_view name, std::uint32_t id);

  void emit(std::string_view name, const Json& payload);
  void emit_to(const ListenerTarget& target, std::string_view name, const Json& payload);
  void emit_to_window(std::string_view window_label, std::string_view name, const Json& payload);
  void emit_to_webview(std::string_view webview_label, std::string_view name, const Json& payload);
  // emit_to with target AnyLabel.
  void emit_to_any_label(std::string_view label, std::string_view name, const Json& payload);
  // Delivers under an explicit rule (the building block of the emits above).
  void deliver(const DeliveryRule& rule, std::string_view name, const Json& payload);

  // True when a page listener of "shell://close-requested" with target Window or WebviewWindow
  // and this label exists in any web view.
  bool holds_close(std::string_view window_label) const;
  // Drops a web view's entries when it is destroyed.
  void forget_webview(std::string_view webview_label);
  // Number of listeners in the table (all web views, all names).
  std::size_t listener_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

inline constexpr std::string_view kCloseRequestedEvent = "shell://close-requested";

}  // namespace tessary::bridge
