// A native GTK window for one window definition.
#pragma once

#include <gtk/gtk.h>

#include "host/gtk/policy/gtk_window_commands.hpp"
#include "host/window_geometry.hpp"
#include "shell/backend.hpp"

namespace tessary::host::gtk {

class GtkBackend;

class GtkNativeWindow final : public NativeWindow {
 public:
  GtkNativeWindow(GtkBackend& backend, const WindowDefinition& definition,
                  WindowObserver& observer);
  ~GtkNativeWindow() override;
  GtkNativeWindow(const GtkNativeWindow&) = delete;
  GtkNativeWindow& operator=(const GtkNativeWindow&) = delete;

  WindowState state() const override;
  void apply(std::string_view command, const Json& value) override;
  void destroy() override;
  void check_known(std::string_view query) const override;

  GtkWindow* gtk_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  double scale_factor() const;
  Theme theme() const { return theme_; }
  // Re-decides the theme after the desktop changed its preference.
  void desktop_theme_changed();
  // A page element entered or left full screen.
  void set_fullscreen(bool on);
  // Files dragged over the web view, reported as the window's drag events.
  void report_drag(const DragEvent& event) { observer_.drag(event); }
  // The close button's path: ask the shell, destroy when it agrees.
  void request_close();
  // What fills the window below its menu bar (the web view); replaces what filled it before.
  void set_content(GtkWidget* content);
  // The content's own place below the menu bar, in physical pixels, instead of filling it
  // (gtk_window_layout.cpp); `fills` true makes it follow the window's size again.
  void move_content(const Json& position);
  void resize_content(const Json& size);
  void set_content_fills(bool fills);

 private:
  void apply_limits();
  void decide_theme(bool report);
  void center();
  void set_content_size(LogicalSize size);
  void begin_move_drag();
  void begin_resize_drag(const Json& direction);
  PhysicalSize inner_size() const;
  PhysicalPosition outer_position() const;
  // Menus (gtk_menu.cpp): the menu bar above the content, and menus popped up over the window.
  void show_menu_bar(const Json& snapshot);
  void popup_menu(const Json& value);
  void drop_menus();
  // The cursor, clicks passing through, icon and background (gtk_window_look.cpp); true when
  // `command` is one of these. Throws for what GTK cannot show.
  bool apply_look_and_pointer(std::string_view command, const Json& value);
  void show_cursor();
  void grab_cursor(bool grab);
  void warp_cursor(const Json& value);
  void set_background(const Json& value);
  void drop_look();
  void make_content_layout();
  static void on_layout_allocate(GtkWidget* layout, GdkRectangle* allocation, gpointer self);
  static void on_menu_item_activate(GtkMenuItem* item, gpointer self);

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static void on_active(GObject*, GParamSpec*, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);

  GtkBackend& backend_;
  WindowObserver& observer_;
  LinuxDisplay display_ = LinuxDisplay::X11;
  GtkWidget* window_ = nullptr;
  GtkWidget* box_ = nullptr;     // the menu bar on top of the content
  GtkWidget* layout_ = nullptr;  // a fixed container below the menu bar, holding the content
  GtkWidget* content_ = nullptr;
  bool content_fills_ = true;
  GtkWidget* menu_bar_ = nullptr;
  GtkWidget* popup_ = nullptr;
  GtkAccelGroup* accels_ = nullptr;  // the menu bar's keys
  GdkCursor* cursor_ = nullptr;      // set by set_cursor_icon; null is the default arrow
  GtkCssProvider* background_ = nullptr;
  bool cursor_hidden_ = false;
  bool cursor_grabbed_ = false;
  SizeLimits limits_;
  std::optional<Theme> forced_theme_;
  Theme theme_ = Theme::Light;
  PhysicalSize last_inner_;
  PhysicalPosition last_outer_;
  int last_scale_ = 1;
  bool focused_ = false;
  bool fullscreen_ = false;
  bool maximized_ = false;
  bool minimized_ = false;
  bool maximizable_ = true;
  bool minimizable_ = true;
  bool always_on_top_ = false;
};

}  // namespace tessary::host::gtk
