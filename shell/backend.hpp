// The seam between the portable shell and a platform: native windows, web views, the event loop.
// Backends (headless, pipe, gtk, win32) implement these classes once; everything the shell decides
// lives above this line and is testable with any backend.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "bridge/document_token.hpp"
#include "bridge/frame_document.hpp"
#include "bridge/platform_forms.hpp"
#include "bridge/request_body.hpp"
#include "context/window_definition.hpp"

namespace tessary {

// What a window looks like right now, in physical pixels. Backends keep it current.
struct WindowState {
  std::string title;
  PhysicalPosition inner_position;
  PhysicalPosition outer_position;
  PhysicalSize inner_size;
  PhysicalSize outer_size;
  double scale_factor = 1.0;
  Theme theme = Theme::Light;
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool enabled = true;
  bool always_on_top = false;
};

enum class DragKind { Enter, Over, Drop, Leave };
struct DragEvent {
  DragKind kind = DragKind::Enter;
  std::vector<std::string> paths;  // Enter and Drop only
  double x = 0;                    // client coordinates, physical pixels
  double y = 0;
};

// Reports from a native window, delivered on the main thread. Implemented by the shell.
class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  virtual void resized(PhysicalSize inner) = 0;
  virtual void moved(PhysicalPosition outer) = 0;
  virtual void focus_changed(bool focused) = 0;
  virtual void scale_changed(double scale_factor, PhysicalSize inner) = 0;
  virtual void theme_changed(Theme theme) = 0;
  // The user or the system asked to close. Returns true when the backend should destroy the
  // window now; false when a page holds the close.
  virtual bool close_requested() = 0;
  virtual void destroyed() = 0;
  virtual void drag(const DragEvent& event) = 0;
  // The user chose the entry with this resource id in the window's menu bar or in a menu the
  // window popped up.
  virtual void menu_activated(std::uint32_t rid) { (void)rid; }
};

// Requests from a web view, delivered on the main thread. Implemented by the shell.
class WebviewRequests {
 public:
  virtual ~WebviewRequests() = default;
  // A request to the ipc scheme: `request` holds its method, URL and headers, and its body is read
  // from `body`, during this call only and only as far as the shell wants it (not at all when the
  // headers or the invoke key fail). `respond` may be called later and from any thread, at most
  // once; a call with a wrong invoke key gets no answer.
  virtual void ipc_request(HttpRequest request, const bridge::BodyStream& body,
                           std::function<void(HttpResponse)> respond) = 0;
  // A request to the local origin (the asset table).
  virtual HttpResponse local_request(const std::string& url) = 0;
  // A text posted on the page's message channel, with the posting document's address.
  virtual void web_message(const std::string& page_url, const std::string& text) = 0;
  // The same from an iframe that has a message channel of its own: the answer, and whatever
  // the call asks the shell to send later, goes to that frame's document (`frame`: its eval is
  // safe from any thread; its token ends when the iframe's document does). A host whose iframes
  // post on the top document's channel never calls it.
  virtual void frame_message(const std::string& page_url, const std::string& text,
                             bridge::FrameDocument frame) {
    (void)page_url;
    (void)text;
    (void)frame;
  }
  // The page asked to close itself (window.close()).
  virtual void close_requested() = 0;
  // A top-level navigation to `url` is about to start. False cancels it.
  virtual bool navigation_starting(const std::string& url) {
    (void)url;
    return true;
  }
  // The web view's top-level document is gone: a new one committed (a navigation, a reload, a
  // recovery) or its renderer died. Report it before the new document's scripts can reach the
  // shell. Everything the old document had with the shell ends here: its calls in flight are
  // dropped without a reply, its page channels close, its event listeners (and any close request
  // they held) are removed. Same-document navigations (fragments, history state) are not
  // reported.
  virtual void top_level_document_replaced() {}
};

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual WindowState state() const = 0;
  // Applies one window command by its name ("set_title", "maximize", "set_size", ...) with the
  // command's "value" argument (null when it takes none). A backend may throw a std::exception
  // whose text becomes the call's error, for a command its platform cannot carry out.
  virtual void apply(std::string_view command, const Json& value) = 0;
  // Throws a std::exception whose text becomes the call's error when the platform cannot tell
  // the fact a query reads from state() ("outer_position", "inner_position", "current_monitor"),
  // so a page never gets a made-up value. Platforms that know every fact keep this default.
  virtual void check_known(std::string_view query) const { (void)query; }
  // Destroys the native window; the observer's destroyed() follows.
  virtual void destroy() = 0;
};

class NativeWebview {
 public:
  virtual ~NativeWebview() = default;
  // Runs a script in the page. Safe from any thread; the backend marshals to the main thread.
  virtual void eval(std::string script) = 0;
  // The same for a script meant for one top-level document only: nothing runs once `document`
  // has ended. A backend that can only check it here has it checked here; one whose engine may run
  // a late script in the next document checks it again on the main thread.
  virtual void eval_in_document(std::string script, const DocumentToken& document) {
    if (document.live()) eval(std::move(script));
  }
  // Applies one web view command by name ("set_webview_zoom", "print", "internal_toggle_devtools",
  // ...).
  virtual void apply(std::string_view command, const Json& value) = 0;
  // Clears the browsing data of the web view's profile and calls `done` once the clearing has
  // finished, with the failure's text when it failed; possibly from another thread. A web view
  // whose clearing is finished when the command returns keeps this default.
  virtual void clear_browsing_data(std::function<void(std::optional<std::string> error)> done) {
    try {
      apply("clear_all_browsing_data", nullptr);
    } catch (const std::exception& e) {
      done(std::string(e.what()));
      return;
    }
    done(std::nullopt);
  }
  virtual PhysicalPosition position() const = 0;
  virtual PhysicalSize size() const = 0;
  virtual std::string url() const = 0;
};

struct WebviewSetup {
  std::string label;
  std::string window_label;
  const WindowDefinition* definition = nullptr;
  std::vector<BridgeScript> scripts;  // registered in order, after the host's web message script
  std::string start_url;              // absolute; local paths already turned into local-origin URLs
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual PlatformForms forms() const = 0;
  // Runs the event loop on the calling thread. `ready` runs once, at the first ready event; an
  // exception escaping it ends the loop and propagates. Returns the exit status given to exit().
  virtual int run(std::function<void()> ready) = 0;
  // Runs `task` on the main thread. Safe from any thread.
  virtual void post(std::function<void()> task) = 0;
  // Ends the event loop with this status.
  virtual void exit(int status) = 0;
  // Creation failures throw std::runtime_error with the error's description.
  virtual std::unique_ptr<NativeWindow> create_window(const WindowDefinition& definition,
                                                      WindowObserver& observer) = 0;
  virtual std::unique_ptr<NativeWebview> create_webview(NativeWindow& window,
                                                        const WebviewSetup& setup,
                                                        WebviewRequests& requests) = 0;
  // The same without waiting for the engine on the caller's stack, for callers that may run
  // inside an engine's event (a page's call): `done` runs once on the main thread, with the web
  // view or with the creation's error (std::runtime_error). A backend whose engine builds a web
  // view at once keeps this default, which creates it and calls `done` before returning.
  using WebviewCreated = std::function<void(std::unique_ptr<NativeWebview>, std::exception_ptr)>;
  virtual void create_webview_later(NativeWindow& window, const WebviewSetup& setup,
                                    WebviewRequests& requests, WebviewCreated done) {
    std::unique_ptr<NativeWebview> view;
    try {
      view = create_webview(window, setup, requests);
    } catch (...) {
      done(nullptr, std::current_exception());
      return;
    }
    done(std::move(view), nullptr);
  }
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  virtual PhysicalPosition cursor_position() const = 0;
};

}  // namespace tessary
