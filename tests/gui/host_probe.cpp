// A stand-in shell around the GTK backend, for tests and benchmarks of the host alone.
//
//   tessary-host-probe <start-url> [<asset-folder>]
//
// Opens the main window's definition with a web view at <start-url>. The "shell" scheme serves
// files from <asset-folder>. Every "ipc" request is answered at once with an empty 200 reply,
// except ipc://localhost/report, whose body is printed as "report <body>", and
// ipc://localhost/bytes/<n>, answered with n bytes. Window reports are printed one per line
// ("resized 1440 900", "focus 1", "close", ...). Closing the window ends the probe with status 0.
// Each line on standard input is a window command, applied as a page's call would: its name
// alone ("hide", "show", ...) or followed by a space and its JSON value as the window module
// hands it on ("set_size {\"width\":800,\"height\":600}"); "webview " before the name
// sends it to the web view instead. Each is answered "applied <name>" or
// "refused <name> <error text>". The queries "outer_position" and "inner_position" print
// "position <name> <x> <y>" before "applied <name>". "close-request" hands the window the
// delete event GDK makes of a window manager's or compositor's close request. Once the web view
// exists, the probe prints "feature <identifier> <0|1>" for the engine features that slow a hidden
// page, as the web view's settings hold them. Environment (test-only): TESSARY_PROBE_IDENTIFIER
// names the profile folder; TESSARY_PROBE_THEME ("dark" or "light") forces the window's theme;
// TESSARY_PROBE_THROTTLING
// ("disabled", "suspend" or "throttle") sets the definition's backgroundThrottling;
// TESSARY_PROBE_DEVTOOLS=off switches the developer tools off; TESSARY_PROBE_HOLD_CLOSE=1 holds the
// first close request, as a page listening for it does (printing "close held").
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "context/window_definition.hpp"
#include "host/gtk/gtk_backend.hpp"

namespace {

using namespace tessary;

void say(const std::string& line) {
  std::cout << line << std::endl;  // flushed: a test reads this as it comes
}

HttpResponse cors(HttpResponse r) {
  r.headers.emplace_back("Access-Control-Allow-Origin", "*");
  r.headers.emplace_back("Access-Control-Allow-Headers", "*");
  r.headers.emplace_back("Access-Control-Expose-Headers", "Shell-Response");
  return r;
}

class Observer : public WindowObserver {
 public:
  explicit Observer(Backend& backend) : backend_(backend) {}
  void resized(PhysicalSize s) override {
    say("resized " + std::to_string(s.width) + " " + std::to_string(s.height));
  }
  void moved(PhysicalPosition p) override {
    say("moved " + std::to_string(p.x) + " " + std::to_string(p.y));
  }
  void focus_changed(bool f) override { say(std::string("focus ") + (f ? "1" : "0")); }
  void scale_changed(double s, PhysicalSize) override { say("scale " + std::to_string(s)); }
  void theme_changed(Theme t) override {
    say(std::string("theme ") + (t == Theme::Dark ? "dark" : "light"));
  }
  bool close_requested() override {
    say("close");
    if (hold_close && !held) {
      held = true;
      say("close held");
      return false;
    }
    return true;
  }
  void destroyed() override {
    say("destroyed");
    webview.reset();
    backend_.exit(0);
  }
  void drag(const DragEvent& e) override {
    say("drag " + std::to_string(int(e.kind)) + " " + std::to_string(e.paths.size()));
  }
  std::unique_ptr<NativeWebview> webview;
  bool hold_close = false;
  bool held = false;

 private:
  Backend& backend_;
};

class Requests : public WebviewRequests {
 public:
  explicit Requests(std::string assets) : assets_(std::move(assets)) {}
  void ipc_request(HttpRequest request, const bridge::BodyStream& body,
                   std::function<void(HttpResponse)> respond) override {
    request.body = bridge::read_request_body(body, bridge::kMaxRawBody).bytes;
    HttpResponse r;
    if (request.method == "OPTIONS") return respond(cors(r));
    const std::string prefix = "ipc://localhost/";
    const std::string path =
        request.url.rfind(prefix, 0) == 0 ? request.url.substr(prefix.size()) : "";
    if (path == "report") {
      say("report " + std::string(request.body.begin(), request.body.end()));
    } else if (path.rfind("bytes/", 0) == 0) {
      r.body.assign(std::strtoul(path.c_str() + 6, nullptr, 10), 7);
      r.headers.emplace_back("Content-Type", "application/octet-stream");
    }
    respond(cors(std::move(r)));
  }
  HttpResponse local_request(const std::string& url) override {
    HttpResponse r;
    std::string path = url.substr(url.find("localhost") + 9);
    if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
    if (path.empty() || path == "/") path = "/index.html";
    std::ifstream in(assets_ + path, std::ios::binary);
    if (assets_.empty() || path.find("..") != std::string::npos || !in) {
      r.status = 404;
      return r;
    }
    r.body.assign(std::istreambuf_iterator<char>(in), {});
    r.headers.emplace_back("Content-Type",
                           path.ends_with(".html") ? "text/html" : "application/octet-stream");
    return r;
  }
  void web_message(const std::string& url, const std::string& text) override {
    say("message " + url + " " + text);
  }
  void close_requested() override { say("page-close"); }

 private:
  std::string assets_;
};

WebKitWebView* find_web_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c && !found; c = c->next) found = find_web_view(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

GtkWidget* only_toplevel() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* t = toplevels; t && !found; t = t->next) {
    if (find_web_view(GTK_WIDGET(t->data))) found = GTK_WIDGET(t->data);
  }
  g_list_free(toplevels);
  return found;
}

// What GDK does with a close request from the window manager (WM_DELETE_WINDOW) or the
// compositor (xdg_toplevel.close): a delete event for the window.
void deliver_close_request() {
  GtkWidget* toplevel = only_toplevel();
  GdkWindow* gdk = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
  if (!gdk) throw std::runtime_error("no window");
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gdk));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// The hidden-page features as the (only) web view's settings hold them.
void print_hidden_page_features() {
  WebKitWebView* view = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t && !view; t = t->next) view = find_web_view(GTK_WIDGET(t->data));
  g_list_free(toplevels);
  if (!view) return say("feature none");
#if WEBKIT_CHECK_VERSION(2, 42, 0)
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    if (id.starts_with("HiddenPage")) {
      say("feature " + std::string(id) + " " +
          (webkit_settings_get_feature_enabled(settings, feature) ? "1" : "0"));
    }
  }
  webkit_feature_list_unref(features);
#endif
}

struct Targets {
  std::unique_ptr<NativeWindow>* window;
  Observer* observer;
};

// Standard input: one window or web view command per line.
gboolean on_command(GIOChannel* channel, GIOCondition, gpointer data) {
  auto* targets = static_cast<Targets*>(data);
  auto* window = targets->window;
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    return G_SOURCE_REMOVE;  // end of input: the test no longer drives the window
  }
  std::string command = line ? line : "";
  g_free(line);
  while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
  const bool to_webview = command.rfind("webview ", 0) == 0;
  if (to_webview) command.erase(0, 8);
  Json value;
  if (auto space = command.find(' '); space != std::string::npos) {
    value = Json::parse(command.substr(space + 1), nullptr, false);
    command.resize(space);
  }
  if (*window && !command.empty()) {
    try {
      if (value.is_discarded()) throw std::invalid_argument("the value is not JSON");
      if (to_webview) {
        if (!targets->observer->webview) throw std::runtime_error("no web view");
        targets->observer->webview->apply(command, value);
      } else if (command == "outer_position" || command == "inner_position") {
        (*window)->check_known(command);
        const WindowState s = (*window)->state();
        const PhysicalPosition p =
            command == "outer_position" ? s.outer_position : s.inner_position;
        say("position " + command + " " + std::to_string(p.x) + " " + std::to_string(p.y));
      } else if (command == "close-request") {
        // The window may be gone when this returns: answer first.
        say("applied " + command);
        deliver_close_request();
        return G_SOURCE_CONTINUE;
      } else {
        (*window)->apply(command, value);
      }
      say("applied " + command);
    } catch (const std::exception& e) {
      say("refused " + command + " " + e.what());
    }
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <start-url> [<asset-folder>]\n", argv[0]);
    return 2;
  }
  const char* id = std::getenv("TESSARY_PROBE_IDENTIFIER");
  try {
    auto backend = host::make_gtk_backend({id ? id : "io.tsy.probe", std::nullopt, "Tessary"});
    WindowDefinition definition = main_window_definition();
    if (const char* theme = std::getenv("TESSARY_PROBE_THEME")) {
      definition.theme = std::string(theme) == "dark" ? Theme::Dark : Theme::Light;
    }
    if (const char* devtools = std::getenv("TESSARY_PROBE_DEVTOOLS")) {
      definition.devtools = std::string(devtools) != "off";
    }
    if (const char* throttling = std::getenv("TESSARY_PROBE_THROTTLING")) {
      const std::string_view t = throttling;
      definition.background_throttling = t == "disabled"  ? BackgroundThrottling::Disabled
                                         : t == "suspend" ? BackgroundThrottling::Suspend
                                                          : BackgroundThrottling::Throttle;
    }
    Observer observer(*backend);
    if (const char* hold = std::getenv("TESSARY_PROBE_HOLD_CLOSE")) {
      observer.hold_close = std::string(hold) == "1";
    }
    Requests requests(argc > 2 ? argv[2] : "");
    std::unique_ptr<NativeWindow> window;
    Targets targets{&window, &observer};
    const int status = backend->run([&] {
      window = backend->create_window(definition, observer);
      WebviewSetup setup;
      setup.label = "main";
      setup.window_label = "main";
      setup.definition = &definition;
      setup.start_url = argv[1];
      observer.webview = backend->create_webview(*window, setup, requests);
      print_hidden_page_features();
      GIOChannel* input = g_io_channel_unix_new(0);
      g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), on_command, &targets);
      g_io_channel_unref(input);
      say("ready");
    });
    observer.webview.reset();
    window.reset();
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 101;
  }
}
