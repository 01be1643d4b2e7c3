/*
 * Runs the GTK main loop for the shell and supplies what hangs on it: windows, web views, web
 * contexts, monitor data and the desktop's theme preference. The constructor opens the display and
 * starts watching the theme; run then enters the loop, in which signals and portal replies arrive.
 * Facts from GtkSettings and from the settings portal both land in desktop_, and a change is
 * passed on to the windows registered in windows_. Web contexts stay in contexts_, which owns them
 * until the destructor.
 */
#include "host/gtk/gtk_backend.hpp"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/gtk/gtk_backend_impl.hpp"
#include "host/gtk/gtk_webview.hpp"
#include "host/gtk/gtk_window.hpp"
#include "host/gtk/main_thread.hpp"
#include "host/gtk/policy/download_name.hpp"
#include "host/gtk/policy/profile_dir.hpp"

namespace tessary::host {

PlatformForms gtk_platform_forms() {
  PlatformForms forms;
  forms.os_name = "linux";
  forms.local_origin = "shell://localhost";
  forms.local_origin_https = "shell://localhost";
  forms.path_separator = "/";
  forms.path_delimiter = ":";
  forms.windows_paths = false;
  return forms;
}

std::unique_ptr<Backend> make_gtk_backend() {
  return make_gtk_backend(GtkAppInfo{});
}

std::unique_ptr<Backend> make_gtk_backend(GtkAppInfo info) {
  return std::make_unique<gtk::GtkBackend>(std::move(info));
}

void set_gtk_app_info(Backend& backend, GtkAppInfo info) {
  if (auto* gtk = dynamic_cast<gtk::GtkBackend*>(&backend)) gtk->set_app_info(std::move(info));
}

}  // namespace tessary::host

namespace tessary::host::gtk {
namespace {

// Mode 0700 keeps new folders private to the user. A folder that already exists counts as success
// and keeps the mode it has.
void make_folder(const std::filesystem::path& folder) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    // Copied first, because building the message can overwrite errno.
    const int error = errno;
    throw std::runtime_error("failed to create folder " + folder.string() + ": " +
                             std::strerror(error));
  }
}

std::filesystem::path download_folder() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // GLib returns null when the user has no download folder configured; the home folder's Downloads
  // is used then.
  if (special && *special) return special;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// Called by WebKit through a C signal, which no exception may cross, so a failure to create the
// folder or choose a name cancels the download instead.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  try {
    const auto folder = download_folder();
    make_folder(folder);
    const auto path = unique_download_path(folder, safe_download_name(suggested ? suggested : ""),
                                           [](const std::filesystem::path& p) {
                                             std::error_code ec;
                                             // A path that cannot be checked is reported as taken,
                                             // so an error is not mistaken for a free name.
                                             return std::filesystem::exists(p, ec) || ec;
                                           });
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) {
      webkit_download_cancel(download);
      return TRUE;
    }
    // WebKitGTK 4.1 expects a URI here, not a plain path, hence the conversion above.
    webkit_download_set_destination(download, uri);
    g_free(uri);
  } catch (const std::exception&) {
    webkit_download_cancel(download);
  }
  return TRUE;  // decided: no dialog
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

// GDK reports geometry in logical pixels, and the shell gets physical ones: 1920x1080 at scale 2
// becomes 3840x2160. Sizes are unsigned, so a negative one becomes 0, while positions stay signed
// because a monitor may lie left of or above the origin.
Monitor monitor_of(GdkMonitor* m) {
  Monitor out;
  const int s = gdk_monitor_get_scale_factor(m);
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(m, &geometry);
  gdk_monitor_get_workarea(m, &work);
  if (const char* model = gdk_monitor_get_model(m)) out.name = model;
  const auto u = [](int v, int scale) {
    return v > 0 ? std::uint32_t(v) * std::uint32_t(scale) : 0u;
  };
  out.size = {u(geometry.width, s), u(geometry.height, s)};
  out.position = {geometry.x * s, geometry.y * s};
  out.work_area_size = {u(work.width, s), u(work.height, s)};
  out.work_area_position = {work.x * s, work.y * s};
  out.scale_factor = s;
  return out;
}

}  // namespace

GtkBackend::GtkBackend(GtkAppInfo info) : info_(std::move(info)) {
  // gtk_init would end the process without a display; the checking form lets the caller handle the
  // exception.
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("failed to open the display");
  watch_desktop_theme();
}

GtkBackend::~GtkBackend() {
  if (portal_cancel_) {
    // Outstanding portal calls now finish with an error, and their callbacks return on an error
    // before they use the backend pointer.
    g_cancellable_cancel(portal_cancel_);
    g_object_unref(portal_cancel_);
  }
  if (portal_) {
    g_signal_handlers_disconnect_by_data(portal_, this);
    g_object_unref(portal_);
  }
  if (GtkSettings* settings = gtk_settings_get_default()) {
    // The settings object belongs to GTK and outlives the backend, so handlers left connected
    // would run with a dangling pointer.
    g_signal_handlers_disconnect_by_data(settings, this);
  }
  for (auto& [dir, context] : contexts_) g_object_unref(context);
}

// Queues ready as a high-priority idle task so that it runs inside the main loop, then blocks
// until the loop quits and returns the status given to exit. An exception from ready must not
// unwind through GLib's C frames: it is stored, the loop is ended, and it is rethrown here once
// gtk_main has returned.
int GtkBackend::run(std::function<void()> ready) {
  running_ = true;
  auto* task = new std::function<void()>([this, ready = std::move(ready)] {
    try {
      ready();
    } catch (...) {
      ready_error_ = std::current_exception();
      gtk_main_quit();
    }
  });
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Runs once; removing the source also calls the destroy function that frees the
        // heap-allocated task.
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  if (!quit_early_) gtk_main();
  running_ = false;
  if (ready_error_) std::rethrow_exception(std::exchange(ready_error_, nullptr));
  return status_;
}

void GtkBackend::post(std::function<void()> task) {
  post_to_main(std::move(task));
}

void GtkBackend::exit(int status) {
  post_to_main([this, status] {
    status_ = status;
    // gtk_main_quit needs a running loop. At level 0 there is none to quit, so the flag tells run
    // not to start one.
    if (gtk_main_level() > 0) {
      gtk_main_quit();
    } else {
      quit_early_ = true;
    }
  });
}

std::unique_ptr<NativeWindow> GtkBackend::create_window(const WindowDefinition& definition,
                                                        WindowObserver& observer) {
  return std::make_unique<GtkNativeWindow>(*this, definition, observer);
}

std::unique_ptr<NativeWebview> GtkBackend::create_webview(NativeWindow& window,
                                                          const WebviewSetup& setup,
                                                          WebviewRequests& requests) {
  auto* gtk_window = dynamic_cast<GtkNativeWindow*>(&window);
  if (!gtk_window) throw std::runtime_error("failed to create webview: not a GTK window");
  return std::make_unique<GtkNativeWebview>(*this, *gtk_window, setup, requests);
}

// The returned pointer is borrowed: contexts_ holds the reference. Persistent requests with the
// same data folder share one context, while each incognito request gets a new one.
WebKitWebContext* GtkBackend::web_context(const WindowDefinition& definition) {
  WebKitWebContext* context = nullptr;
  if (definition.incognito) {
    // Ephemeral data stays in memory and is not written to disk. The map key ends in the current
    // map size, which is unique because entries are never erased: the first context in an empty
    // map gets 0, the next 1.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    context = webkit_web_context_new_with_website_data_manager(data);
    // The context keeps its own reference to the data manager, so the one from creation is
    // released.
    g_object_unref(data);
    // Kept for the life of the backend like the others, under a key no folder can have.
    contexts_.emplace("\n" + std::to_string(contexts_.size()), context);
  } else {
    if (info_.identifier.empty()) {
      throw std::runtime_error(
          "failed to create webview: no application identifier for the profile folder");
    }
    // One profile for the application; see resolve_profile_dirs for why a definition's
    // dataDirectory does not move it.
    const ProfileDirs dirs = resolve_profile_dirs(
        {g_get_user_data_dir(), g_get_user_cache_dir(), g_get_home_dir()}, info_.identifier);
    // Returning here also skips the scheme and signal setup below, which must happen once per
    // context; connecting again would run the download handler twice for one download.
    if (auto it = contexts_.find(dirs.data.string()); it != contexts_.end()) return it->second;
    make_folder(dirs.data);
    make_folder(dirs.cache);
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", dirs.data.c_str(),
                                        "base-cache-directory", dirs.cache.c_str(), nullptr);
    context = webkit_web_context_new_with_website_data_manager(data);
    // WebKitGTK keeps cookies in memory only unless a storage file is set, so without this call
    // logins would be lost at exit.
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(data), dirs.cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_object_unref(data);
    contexts_.emplace(dirs.data.string(), context);
  }
  register_schemes(context);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  return context;
}

std::vector<Monitor> GtkBackend::monitors() const {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(monitor_of(m));
  }
  return out;
}

std::optional<Monitor> GtkBackend::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  // GDK returns null when no monitor is marked as primary; the first one stands in for it.
  if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
  if (!m) return std::nullopt;
  return monitor_of(m);
}

// Anything that is not a Wayland display, a null pointer included, counts as X11.
LinuxDisplay display_kind(GdkDisplay* display) {
  // By type name, so the build needs no Wayland headers.
  const bool wayland =
      display && g_str_has_prefix(G_OBJECT_TYPE_NAME(display), "GdkWayland") != FALSE;
  return wayland ? LinuxDisplay::Wayland : LinuxDisplay::X11;
}

PhysicalPosition GtkBackend::cursor_position() const {
  GdkDisplay* display = gdk_display_get_default();
  check_supported_on_linux("cursor_position", nullptr, display_kind(display));
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // With no display, seat or pointer device the position is reported as 0, 0.
  if (!pointer) return {};
  GdkScreen* screen = nullptr;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y);
  const int s = m ? gdk_monitor_get_scale_factor(m) : 1;
  // Scaled by the monitor under the pointer: 300, 200 at scale 2 is returned as 600, 400.
  return {x * s, y * s};
}

// --- theme ---------------------------------------------------------------------------------

void GtkBackend::watch_desktop_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings) {
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    // g_object_get hands out a copy of the string, which is why name is freed below.
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &name, nullptr);
    desktop_.prefers_dark_variant = prefer_dark;
    desktop_.theme_name = name ? name : "";
    g_free(name);
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                     G_CALLBACK(on_settings_notify), this);
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_settings_notify), this);
  }
  // The settings portal, when the session has one; asked without blocking the start.
  portal_cancel_ = g_cancellable_new();
  // The flags skip loading properties, which are not used, and keep proxy creation from launching
  // the portal; a later method call may still launch it. The result arrives in on_portal_ready.
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION,
                           GDBusProxyFlags(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES |
                                           G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START_AT_CONSTRUCTION),
                           nullptr, "org.freedesktop.portal.Desktop",
                           "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                           portal_cancel_, on_portal_ready, this);
}

void GtkBackend::on_settings_notify(GObject* object, GParamSpec* property, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  // GObject emits notify during g_object_set, so without this check the value written by
  // show_theme would be recorded as the desktop's own preference.
  if (self->writing_theme_) return;
  if (std::strcmp(property->name, "gtk-application-prefer-dark-theme") == 0) {
    gboolean prefer_dark = FALSE;
    g_object_get(object, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    self->desktop_.prefers_dark_variant = prefer_dark;
  } else {
    gchar* name = nullptr;
    g_object_get(object, "gtk-theme-name", &name, nullptr);
    self->desktop_.theme_name = name ? name : "";
    g_free(name);
  }
  self->desktop_theme_changed();
}

void GtkBackend::on_portal_ready(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
  if (!proxy) {
    g_clear_error(&error);  // no session bus or no portal: GTK's settings decide
    return;
  }
  // Reached only with a proxy in hand: after a cancel from the destructor the call above fails,
  // and data is left alone.
  auto* self = static_cast<GtkBackend*>(data);
  self->portal_ = proxy;
  // Connected before the first read, so a change made while the reply is on its way is not missed.
  g_signal_connect(proxy, "g-signal", G_CALLBACK(on_portal_signal), self);
  // Asks for the current value without blocking. After an error or the 2000 ms timeout,
  // portal_color_scheme keeps what it had.
  g_dbus_proxy_call(
      proxy, "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
      G_DBUS_CALL_FLAGS_NONE, 2000, self->portal_cancel_,
      [](GObject* source, GAsyncResult* res, gpointer user) {
        GError* err = nullptr;
        GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), res, &err);
        if (!reply) {
          g_clear_error(&err);
          return;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        static_cast<GtkBackend*>(user)->read_portal_value(value);
        g_variant_unref(value);
        g_variant_unref(reply);
      },
      self);
}

// Unwraps nested variants by calling itself on the inner value, then stores a uint32 and tells the
// windows. A number wrapped once more takes one extra call; any other type is ignored. The caller
// keeps its reference to value.
void GtkBackend::read_portal_value(GVariant* value) {
  // Read answers a variant that may itself hold the variant.
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    read_portal_value(inner);
    g_variant_unref(inner);
    return;
  }
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return;
  desktop_.portal_color_scheme = g_variant_get_uint32(value);
  desktop_theme_changed();
}

void GtkBackend::on_portal_signal(GDBusProxy*, gchar*, gchar* signal, GVariant* parameters,
                                  gpointer data) {
  if (std::strcmp(signal, "SettingChanged") != 0) return;
  // Checked first because g_variant_get requires the format to match the actual type.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The & forms borrow the strings from parameters, whereas v returns a new reference that must be
  // released on both paths below.
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (std::strcmp(ns, "org.freedesktop.appearance") == 0 && std::strcmp(key, "color-scheme") == 0) {
    static_cast<GtkBackend*>(data)->read_portal_value(value);
  }
  g_variant_unref(value);
}

void GtkBackend::desktop_theme_changed() {
  // Iterates over a copy, since a window's reaction may open or close windows and change windows_.
  // The count check then skips a window that was closed in the meantime, whose pointer may dangle.
  const std::set<GtkNativeWindow*> windows = windows_;
  for (GtkNativeWindow* window : windows) {
    if (windows_.count(window)) window->desktop_theme_changed();
  }
}

// The setting is shared by the whole process, so the last call decides for every window.
void GtkBackend::show_theme(Theme theme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gboolean current = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
  const gboolean dark = theme == Theme::Dark;
  if (current == dark) return;
  // Decorations and WebKit's prefers-color-scheme both follow this one setting.
  writing_theme_ = true;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  writing_theme_ = false;
}

}  // namespace tessary::host::gtk
