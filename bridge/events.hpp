// The shell's listener table and event delivery to pages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/types.hpp"

namespace tessary::bridge {

// The shell side of events. The methods below are what the shell's window layer uses; the event
// module adds listen/unlisten/emit_to with listener targets.
class EventHub {
 public:
  // Evaluates a script in the web view with that label (any thread).
  using Eval = std::function<void(const std::string& webview_label, std::string script)>;
  explicit EventHub(Eval eval);
  ~EventHub();

  void emit(std::string_view name, const Json& payload);
  void emit_to_window(std::string_view window_label, std::string_view name, const Json& payload);
  void emit_to_webview(std::string_view webview_label, std::string_view name, const Json& payload);
  // emit_to with target AnyLabel.
  void emit_to_any_label(std::string_view label, std::string_view name, const Json& payload);
  // True when a page listener of "shell://close-requested" with target Window or WebviewWindow
  // and this label exists in any web view.
  bool holds_close(std::string_view window_label) const;
  // Drops a web view's entries when it is destroyed.
  void forget_webview(std::string_view webview_label);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessary::bridge
