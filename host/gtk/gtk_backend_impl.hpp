// The GTK backend's internals, shared by its window and web view code.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "host/gtk/gtk_backend.hpp"
#include "host/gtk/policy/desktop_theme.hpp"
#include "host/gtk/policy/gtk_window_commands.hpp"

namespace tessary::host::gtk {

class GtkNativeWindow;

// The kind of display server `display` talks to.
LinuxDisplay display_kind(GdkDisplay* display);

class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(GtkAppInfo info);
  ~GtkBackend() override;

  PlatformForms forms() const override { return gtk_platform_forms(); }
  int run(std::function<void()> ready) override;
  void post(std::function<void()> task) override;
  void exit(int status) override;
  std::unique_ptr<NativeWindow> create_window(const WindowDefinition& definition,
                                              WindowObserver& observer) override;
  std::unique_ptr<NativeWebview> create_webview(NativeWindow& window, const WebviewSetup& setup,
                                                WebviewRequests& requests) override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> primary_monitor() const override;
  PhysicalPosition cursor_position() const override;

  void set_app_info(GtkAppInfo info) { info_ = std::move(info); }
  const GtkAppInfo& app_info() const { return info_; }

  // The web context (profile, schemes, downloads) for a window definition's profile settings.
  WebKitWebContext* web_context(const WindowDefinition& definition);

  // Theme: what the desktop prefers, and the process-wide GTK setting that both the window
  // decorations and the pages' prefers-color-scheme follow.
  const DesktopThemeFacts& desktop_theme() const { return desktop_; }
  void show_theme(Theme theme);
  void window_opened(GtkNativeWindow* window) { windows_.insert(window); }
  void window_closed(GtkNativeWindow* window) { windows_.erase(window); }

 private:
  void watch_desktop_theme();
  void desktop_theme_changed();
  static void on_settings_notify(GObject*, GParamSpec*, gpointer self);
  static void on_portal_ready(GObject*, GAsyncResult*, gpointer self);
  static void on_portal_signal(GDBusProxy*, gchar*, gchar*, GVariant*, gpointer self);
  void read_portal_value(GVariant* value);

  GtkAppInfo info_;
  int status_ = 0;
  bool running_ = false;
  bool quit_early_ = false;
  std::exception_ptr ready_error_;
  DesktopThemeFacts desktop_;
  bool writing_theme_ = false;
  GDBusProxy* portal_ = nullptr;
  GCancellable* portal_cancel_ = nullptr;
  std::set<GtkNativeWindow*> windows_;
  // One web context per profile folder; ephemeral contexts are not shared.
  std::map<std::string, WebKitWebContext*> contexts_;
};

}  // namespace tessary::host::gtk
