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
#include "bridge/document_guard.hpp"
#include "bridge/event_target.hpp"
#include "bridge/frame_document.hpp"

namespace tessary::bridge {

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

  // Registers a listener of web view `webview_label`'s top document, or of `frame` when one of
  // its iframe documents asked: records it in that document first, then in the table. The
  // listener's deliveries go to that document only, and end with it; every script for it is
  // guarded by `guard`, the asking document's id. Returns the new listener id.
  std::uint32_t listen(std::string_view webview_label, std::string_view name,
                       const ListenerTarget& target, std::uint32_t handler,
                       const FrameDocument* frame = nullptr, const DocumentGuard& guard = {});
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
  // and this label exists in a live document of any web view.
  bool holds_close(std::string_view window_label) const;
  // Drops a web view's entries, its frame documents' included, when it is destroyed or its top
  // document ends.
  void forget_webview(std::string_view webview_label);
  // Number of listeners in the table (all web views, all names).
  std::size_t listener_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

inline constexpr std::string_view kCloseRequestedEvent = "shell://close-requested";

}  // namespace tessary::bridge
