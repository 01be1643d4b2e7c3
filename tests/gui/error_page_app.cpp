// Tessary as built, for the load error page's GUI tests, with these test-only controls:
//  - TESSARY_TEST_START_URL replaces the main window's start address;
//  - TESSARY_TEST_THEME "dark" gives the main window the dark theme, as a dark desktop would;
//  - TESSARY_TEST_SCRIPT names a file whose script is added to every top document's bridge
//    scripts, so the test can see and act in whatever page the web view shows, as page code;
//  - every change of a web view's page title is printed as a line "title <text>" (the test
//    script reports through it from pages that cannot reach the test's http server);
//  - the system's network monitor is replaced by one the test drives: it starts offline when
//    TESSARY_TEST_NETWORK is "offline", and the lines "online" and "offline" on standard input
//    change it.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "host/gtk/gtk_backend.hpp"
#include "src/run.hpp"

namespace {

using namespace tessary;

// --- the test's network monitor -----------------------------------------------------------

bool network_available = true;

// Adds no fields of its own: the state lives in network_available, which the property getter and
// can_reach read and on_stdin changes.
struct TestMonitor {
  GObject parent;
};

// Numbering starts at 1 because GObject reserves property id 0.
enum { kPropAvailable = 1, kPropMetered, kPropConnectivity };

// Answers from the flag at the moment of the read, so nothing has to be kept in step. Offline
// reads as unavailable with LOCAL connectivity, online as available with FULL; metered is FALSE in
// both.
void monitor_get_property(GObject*, guint id, GValue* value, GParamSpec*) {
  switch (id) {
    case kPropAvailable:
      g_value_set_boolean(value, network_available);
      break;
    case kPropMetered:
      g_value_set_boolean(value, FALSE);
      break;
    case kPropConnectivity:
      g_value_set_enum(
          value, network_available ? G_NETWORK_CONNECTIVITY_FULL : G_NETWORK_CONNECTIVITY_LOCAL);
      break;
    default:
      break;
  }
}

// GNetworkMonitor declares these three properties, and a class implementing it has to override
// them. The ids given here are the ones monitor_get_property switches on.
void monitor_class_init(gpointer klass, gpointer) {
  auto* object_class = static_cast<GObjectClass*>(klass);
  object_class->get_property = monitor_get_property;
  g_object_class_override_property(object_class, kPropAvailable, "network-available");
  g_object_class_override_property(object_class, kPropMetered, "network-metered");
  g_object_class_override_property(object_class, kPropConnectivity, "connectivity");
}

// The target is ignored: one flag decides for every address. Following the GError convention, the
// error is set only when FALSE is returned.
gboolean monitor_can_reach(GNetworkMonitor*, GSocketConnectable*, GCancellable*, GError** error) {
  if (network_available) return TRUE;
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, "offline (test)");
  return FALSE;
}

void monitor_iface_init(gpointer iface, gpointer) {
  static_cast<GNetworkMonitorInterface*>(iface)->can_reach = monitor_can_reach;
}

// GNetworkMonitor requires GInitable, so the type needs an init even with nothing to set up.
// Returning FALSE would report the monitor as unusable.
gboolean monitor_init(GInitable*, GCancellable*, GError**) {
  return TRUE;
}

void initable_iface_init(gpointer iface, gpointer) {
  static_cast<GInitableIface*>(iface)->init = monitor_init;
}

// Registers the type on the first call and returns the same id afterwards; a GType name can be
// registered only once per process.
GType test_monitor_type() {
  static GType type = 0;
  if (type == 0) {
    GTypeInfo info{};
    info.class_size = sizeof(GObjectClass);
    info.class_init = monitor_class_init;
    info.instance_size = sizeof(TestMonitor);
    type = g_type_register_static(G_TYPE_OBJECT, "TessaryTestNetworkMonitor", &info, GTypeFlags(0));
    // GInitable is added first because it is a prerequisite of GNetworkMonitor; the other order
    // would make GObject reject the second interface.
    GInterfaceInfo initable{};
    initable.interface_init = initable_iface_init;
    g_type_add_interface_static(type, G_TYPE_INITABLE, &initable);
    GInterfaceInfo iface{};
    iface.interface_init = monitor_iface_init;
    g_type_add_interface_static(type, G_TYPE_NETWORK_MONITOR, &iface);
  }
  return type;
}

// Has to run before anything else asks for the default monitor, since GIO picks it once and keeps
// it. The extension point may not be registered yet at this early stage, hence the lookup first.
// Priority 1000 is meant to outrank the system's implementations.
void install_test_monitor() {
  if (!g_io_extension_point_lookup(G_NETWORK_MONITOR_EXTENSION_POINT_NAME)) {
    g_io_extension_point_set_required_type(
        g_io_extension_point_register(G_NETWORK_MONITOR_EXTENSION_POINT_NAME),
        G_TYPE_NETWORK_MONITOR);
  }
  g_io_extension_point_implement(G_NETWORK_MONITOR_EXTENSION_POINT_NAME, test_monitor_type(),
                                 "tessary-test", 1000);
  const char* start = std::getenv("TESSARY_TEST_NETWORK");
  // Only the exact value "offline" starts offline; an unset or different value means online.
  network_available = !(start && std::string(start) == "offline");
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  // The choice can still fall on another implementation, for example through
  // GIO_USE_NETWORK_MONITOR. Throwing here ends the program in main rather than letting a test run
  // against the real network state.
  if (G_OBJECT_TYPE(monitor) != test_monitor_type()) {
    throw std::runtime_error("the test network monitor was not chosen");
  }
}

// Handles one line per dispatch. Input is read before hang-up is considered, so when "offline" is
// written and the pipe closed at once, the line is still applied; the watch is removed on a later
// dispatch that reads no line and reports the hang-up.
gboolean on_stdin(GIOChannel* channel, GIOCondition condition, gpointer) {
  if (condition & G_IO_IN) {
    gchar* line = nullptr;
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) == G_IO_STATUS_NORMAL &&
        line) {
      // g_strstrip trims in place, newline included, and returns the same pointer, so the text
      // must be copied before the line is freed.
      const std::string text = g_strstrip(line);
      g_free(line);
      if (text == "online" || text == "offline") {
        // The flag changes before the signals go out, because handlers read it back through the
        // property getter. Emission is synchronous, so the printed confirmation comes after the
        // connected handlers have run.
        network_available = text == "online";
        GNetworkMonitor* monitor = g_network_monitor_get_default();
        g_object_notify(G_OBJECT(monitor), "network-available");
        g_signal_emit_by_name(monitor, "network-changed", gboolean(network_available));
        std::printf("network %s\n", text.c_str());
        std::fflush(stdout);
      }
      return G_SOURCE_CONTINUE;
    }
  }
  return (condition & (G_IO_HUP | G_IO_ERR)) ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// --- the backend, with the test's script in every web view ---------------------------------

class ScriptedBackend final : public Backend {
 public:
  // Takes ownership of the real backend. An empty script means that no script is added to the web
  // views.
  ScriptedBackend(std::unique_ptr<Backend> inner, std::string script)
      : inner_(std::move(inner)), script_(std::move(script)) {}
  // Gives main the real backend for host::set_gtk_app_info, while `start` works with this wrapper.
  Backend& inner() { return *inner_; }

  PlatformForms forms() const override { return inner_->forms(); }
  int run(std::function<void()> ready) override { return inner_->run(std::move(ready)); }
  void post(std::function<void()> task) override { inner_->post(std::move(task)); }
  void exit(int status) override { inner_->exit(status); }
  std::unique_ptr<NativeWindow> create_window(const WindowDefinition& definition,
                                              WindowObserver& observer) override {
    return inner_->create_window(definition, observer);
  }
  std::unique_ptr<NativeWebview> create_webview(NativeWindow& window, const WebviewSetup& setup,
                                                WebviewRequests& requests) override {
    // The caller's setup is const, so the script is appended to a copy, after the scripts already
    // listed.
    WebviewSetup scripted = setup;
    if (!script_.empty()) scripted.scripts.push_back({script_, true});
    auto webview = inner_->create_webview(window, scripted, requests);
    // The scan needs the widget to exist, so it follows creation.
    print_titles();
    return webview;
  }
  std::vector<Monitor> monitors() const override { return inner_->monitors(); }
  std::optional<Monitor> primary_monitor() const override { return inner_->primary_monitor(); }
  PhysicalPosition cursor_position() const override { return inner_->cursor_position(); }

 private:
  std::unique_ptr<Backend> inner_;
  std::string script_;

  // The web views sit somewhere under the toplevel windows (a menu bar may share the window).
  static void print_titles() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) watch_titles_under(GTK_WIDGET(w->data));
    // Only the list belongs to the caller; the windows in it must not be released here.
    g_list_free(windows);
  }
  static void watch_titles_under(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) {
      // Each new web view triggers a scan of all windows, so earlier views are met again. Without
      // this mark, the first view would print every title twice once a second one is created.
      if (g_object_get_data(G_OBJECT(widget), kWatched)) return;
      g_object_set_data(G_OBJECT(widget), kWatched, widget);
      // The unary plus turns the captureless lambda into a plain function pointer, which
      // G_CALLBACK can cast.
      g_signal_connect(widget, "notify::title",
                       G_CALLBACK(+[](GObject* view, GParamSpec*, gpointer) {
                         const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
                         std::printf("title %s\n", title ? title : "");
                         std::fflush(stdout);
                       }),
                       nullptr);
      return;
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) watch_titles_under(GTK_WIDGET(c->data));
    g_list_free(children);
  }
  static constexpr const char* kWatched = "tessary-test-title-watch";
};

// A null path, from an unset variable, gives an empty script. A path that cannot be opened throws,
// so a mistyped name stops the program instead of running without the script.
std::string read_file(const char* path) {
  if (!path) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main() {
  const char* start_url = std::getenv("TESSARY_TEST_START_URL");
  const char* theme = std::getenv("TESSARY_TEST_THEME");
  std::unique_ptr<ScriptedBackend> backend;
  try {
    // The monitor goes in before the GTK backend is made, so code that asks for the default
    // monitor from then on gets the test's.
    install_test_monitor();
    backend = std::make_unique<ScriptedBackend>(host::make_gtk_backend(),
                                                read_file(std::getenv("TESSARY_TEST_SCRIPT")));
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return kStartupFailureStatus;
  }
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  // The watch holds its own reference to the channel, so this one can go. The callback runs only
  // once the main loop is turning.
  g_io_channel_unref(input);

  StartupParts parts;
  // Capturing by reference is sound because `start` is called while main's locals still exist.
  parts.build_context = [&] {
    ApplicationContext context = build_application_context();
    if (start_url) {
      for (auto& window : context.config.app.windows) {
        if (window.label == "main") window.url = StartAddress::parse(start_url);
      }
    }
    if (theme && std::string(theme) == "dark") {
      // Unlike the address, which goes only to windows labelled "main", the theme is set on every
      // configured window.
      for (auto& window : context.config.app.windows) window.theme = Theme::Dark;
    }
    return context;
  };
  parts.context_ready = [&](Backend&, const ApplicationContext& context) {
    host::set_gtk_app_info(backend->inner(),
                           {context.config.identity.identifier, context.default_window_icon,
                            context.config.identity.product_name});
  };
  const int status = start(*backend, parts, write_standard_error_line);
  std::fflush(nullptr);
  // std::exit does not destroy main's locals, so the backend is not torn down after the loop has
  // ended.
  std::exit(status);
}
