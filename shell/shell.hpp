// The running window shell: owns the application context, the windows and web views, the command
// modules and the shared bridge state, and dispatches every call.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "access/gate.hpp"
#include "bridge/call.hpp"
#include "bridge/document_token.hpp"
#include "shell/backend.hpp"
#include "shell/module.hpp"
#include "shell/resources.hpp"

namespace tessary {

struct ApplicationContext;
namespace bridge {
class ChannelQueue;
class EventHub;
}  // namespace bridge

// Creating the configured windows at the loop's first ready event failed; what() is the
// creation's own error. Failures later in the loop escape Shell::run as they are.
struct WindowSetupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Shell {
 public:
  // `invoke_key` and `post_message_script` come from the application builder, made before any
  // web view exists.
  Shell(std::shared_ptr<const ApplicationContext> context, Backend& backend, std::string invoke_key,
        std::string post_message_script);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  const ApplicationContext& context() const { return *context_; }
  Backend& backend() { return backend_; }
  const PlatformForms& forms() const { return forms_; }
  const std::string& post_message_script() const { return post_message_script_; }
  bool invoke_key_matches(std::string_view key) const;
  // The same, and on a mismatch the call is dropped without a reply and counted: standard error
  // gets a line (naming neither key) for the first drop and for every tenfold of the count, so a
  // page that floods wrong keys writes a handful of lines, not one a call.
  bool admit_invoke_key(std::string_view key) const;

  void register_module(std::unique_ptr<CommandModule> module);

  // The navigation hook. A window's own handler is asked first, then each module in
  // registration order; the first refusal cancels. Call on the main thread, before the window's
  // web view navigates.
  using NavigationHandler = std::function<bool(const NavigationRequest&)>;
  void set_navigation_handler(std::string window_label, NavigationHandler handler);
  bool navigation_allowed(std::string_view window_label, std::string_view webview_label,
                          std::string_view url);
  const std::vector<std::unique_ptr<CommandModule>>& modules() const { return modules_; }

  // Runs the event loop; creates every window whose `create` flag is set at the first ready
  // event. Returns the exit status. Throws WindowSetupError when those windows cannot be
  // created.
  int run();

  // Windows and web views. Call on the main thread.
  void create_window(const WindowDefinition& definition);
  // Creates the window at once and its web view without waiting on this stack (a page's call
  // runs inside the engine's event): `done` runs once on the main thread when the web view is
  // ready, or with the error, the window then gone. Throws what creating the window throws.
  void create_window_later(const WindowDefinition& definition,
                           std::function<void(std::exception_ptr)> done);
  NativeWindow* window(std::string_view label);
  NativeWebview* webview(std::string_view label);
  const WindowDefinition* window_definition(std::string_view label) const;
  std::vector<std::string> window_labels() const;
  struct WebviewInfo {
    std::string label;
    std::string window_label;
  };
  std::vector<WebviewInfo> webviews() const;
  std::string window_of_webview(std::string_view webview_label) const;
  void close_webview(std::string_view label);
  // Closes through the close-request path (pages may hold it) or destroys outright.
  void request_close(std::string_view window_label);
  void destroy_window(std::string_view window_label);
  void exit(int status) { backend_.exit(status); }

  // The web view's current top-level document (see WebviewRequests::top_level_document_replaced).
  // Safe from any thread; an unknown label gives a token that is already dead.
  DocumentToken document_token(std::string_view webview_label) const;

  // The shell's own view of an iframe's documents, from the ids their calls carry. The first call
  // of a new id ends the document the iframe showed before (its listeners, its close hold, what
  // was on its way to it), though no load event of the engine said so; a call of an id that has
  // ended is dropped. Gives the token of the asking document, or nothing for a call to drop. A
  // call without an id belongs to the iframe's current document.
  std::optional<DocumentToken> frame_document(std::string_view webview_label,
                                              std::string_view frame_key,
                                              std::string_view document_id);

  // Runs a script in a web view. Safe from any thread; unknown labels are ignored.
  void eval(std::string_view webview_label, std::string script);
  // The same for a script that belongs to one top-level document: it runs only while that
  // document is shown.
  void eval(std::string_view webview_label, std::string script, const DocumentToken& document);

  // What the access rules say of a call, from its command key, origin, window and web view alone:
  // its arguments are not needed, so a route decides before it reads them.
  struct CallDecision {
    std::optional<std::string> refusal;  // the text the call fails with
    access::GateOutcome outcome;
    CommandModule* module = nullptr;
  };
  CallDecision decide(std::string_view command, std::string_view window_label,
                      std::string_view webview_label, std::string_view page_url) const;
  // Runs a call that `decide` let through in its module. The reply goes to `reply`; `frame` names
  // the iframe document that made the call, when it was not the top document.
  void run_decided(CallDecision decision, CallRequest request, std::string_view window_label,
                   std::string_view webview_label, ReplySink reply,
                   std::optional<bridge::FrameDocument> frame = std::nullopt);
  // The common call steps in one: invoke key, decision, module.
  void dispatch(CallRequest request, std::string_view window_label, std::string_view webview_label,
                ReplySink reply, std::optional<bridge::FrameDocument> frame = std::nullopt);

  bridge::EventHub& events() { return *events_; }
  bridge::ChannelQueue& channel_queue() { return *channel_queue_; }
  ResourceTable& resources() { return resources_; }
  const access::Gate& gate() const { return *gate_; }

 private:
  class WindowSlot;
  class WebviewSlot;
  // A window made, its web view not yet.
  struct PendingWebview {
    std::string label;
    WindowSlot* window = nullptr;
    std::unique_ptr<WebviewSlot> view;
    WebviewSetup setup;
  };
  PendingWebview open_window(const WindowDefinition& definition);
  void adopt_webview(PendingWebview pending, std::unique_ptr<NativeWebview> native);
  WindowSlot* find_window_slot(std::string_view label);
  void window_destroyed(std::string_view window_label);
  std::string local_origin_for(const WindowDefinition& definition) const;
  std::string start_url_for(const WindowDefinition& definition) const;

  std::shared_ptr<const ApplicationContext> context_;
  Backend& backend_;
  PlatformForms forms_;
  std::string invoke_key_;
  mutable std::atomic<std::uint64_t> dropped_calls_{0};
  std::string post_message_script_;
  std::unique_ptr<access::Gate> gate_;
  std::vector<std::unique_ptr<CommandModule>> modules_;
  std::map<std::string, NavigationHandler, std::less<>> navigation_handlers_;
  std::unique_ptr<bridge::EventHub> events_;
  std::unique_ptr<bridge::ChannelQueue> channel_queue_;
  ResourceTable resources_;

  // Guards the maps so eval() may look a web view up from any thread.
  mutable std::recursive_mutex mu_;
  std::map<std::string, std::unique_ptr<WindowSlot>, std::less<>> windows_;
  std::map<std::string, std::unique_ptr<WebviewSlot>, std::less<>> webviews_;
};

}  // namespace tessary
