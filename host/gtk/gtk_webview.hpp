// A WebKitGTK web view filling a GTK window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/backend.hpp"

namespace tessary::host::gtk {

class GtkBackend;
class GtkNativeWindow;

// What the scheme handlers and posted tasks reach a web view through. Lives as long as any
// of them holds it; `view` is null once the widget is gone.
struct WebviewCore {
  WebKitWebView* view = nullptr;
  WebviewRequests* requests = nullptr;
  GtkNativeWindow* window = nullptr;
  std::string committed_uri;  // address of the document now shown in the main frame
  std::string message_token;  // proves a script message came through the top document's window.ipc
  // The shell's engine failure page is loading or shown: it is no page of the application, so
  // every bridge request from it is refused.
  bool shell_page_loading = false;
  bool shell_page = false;
  bool devtools = true;
  bool zoom_keys = false;
  bool drop_files = true;
  // File drags in progress (see gtk_drop.cpp).
  bool drag_entered = false;
  bool drag_drop_pending = false;
  guint drag_leave_source = 0;
  int drag_x = 0;  // last pointer position of the drag, logical pixels
  int drag_y = 0;
  std::vector<std::string> drag_paths;
};

class GtkNativeWebview final : public NativeWebview {
 public:
  GtkNativeWebview(GtkBackend& backend, GtkNativeWindow& window, const WebviewSetup& setup,
                   WebviewRequests& requests);
  ~GtkNativeWebview() override;
  GtkNativeWebview(const GtkNativeWebview&) = delete;
  GtkNativeWebview& operator=(const GtkNativeWebview&) = delete;

  void eval(std::string script) override;
  void apply(std::string_view command, const Json& value) override;
  PhysicalPosition position() const override;
  PhysicalSize size() const override;
  std::string url() const override;

  // The core of the web view that owns `view`, or null.
  static std::shared_ptr<WebviewCore> core_of(WebKitWebView* view);

 private:
  void toggle_devtools();
  std::shared_ptr<WebviewCore> core_;
};

// Registers the "shell" and "ipc" schemes on a web context (once per context).
void register_schemes(WebKitWebContext* context);

// Drop handling: files dragged onto the web view become the shell's drag events.
void attach_file_drops(WebKitWebView* view, const std::shared_ptr<WebviewCore>& core);

}  // namespace tessary::host::gtk
