// Menus of a GTK window: a GtkMenuBar above the web view, and menus popped up over the window.
// What they show comes from the portable menu description; choosing a line reports its rid.
#include <cmath>

#include "host/gtk/gtk_window.hpp"
#include "host/menu_description.hpp"

namespace tessary::host::gtk {
namespace {

constexpr const char* kRidKey = "tessary-menu-rid";

// Where a chosen line goes: the window's handler and the window.
struct Sink {
  GCallback activate;
  gpointer owner;
  GtkAccelGroup* accels;  // null for popups: their keys are only shown
};

void add_lines(GtkMenuShell* shell, const std::vector<MenuLine>& lines, const Sink& sink);

GtkWidget* make_item(const MenuLine& line, const Sink& sink) {
  if (line.kind == MenuLine::Kind::Separator) return gtk_separator_menu_item_new();
  const std::string label = gtk_mnemonic_label(line.text);
  GtkWidget* item = nullptr;
  if (line.kind == MenuLine::Kind::Check) {
    item = gtk_check_menu_item_new_with_mnemonic(label.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), line.checked);
  } else {
    item = gtk_menu_item_new_with_mnemonic(label.c_str());
  }
  gtk_widget_set_sensitive(item, line.enabled);
  if (line.kind == MenuLine::Kind::Submenu) {
    GtkWidget* submenu = gtk_menu_new();
    if (sink.accels) gtk_menu_set_accel_group(GTK_MENU(submenu), sink.accels);
    add_lines(GTK_MENU_SHELL(submenu), line.items, sink);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    return item;
  }
  if (line.accelerator) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(gtk_accelerator_name(*line.accelerator).c_str(), &key, &modifiers);
    if (key != 0 && sink.accels && line.binds_keys) {
      // The window's keys: the accelerator chooses the line even while the page has the focus.
      gtk_widget_add_accelerator(item, "activate", sink.accels, key, modifiers, GTK_ACCEL_VISIBLE);
    } else if (key != 0) {
      GtkWidget* text = gtk_bin_get_child(GTK_BIN(item));
      if (text && GTK_IS_ACCEL_LABEL(text)) {
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(text), key, modifiers);
      }
    }
  }
  g_object_set_data(G_OBJECT(item), kRidKey, GUINT_TO_POINTER(line.rid));
  // Connected after the check state is set, so only the user's choice reports.
  g_signal_connect(item, "activate", sink.activate, sink.owner);
  return item;
}

void add_lines(GtkMenuShell* shell, const std::vector<MenuLine>& lines, const Sink& sink) {
  for (const auto& line : lines) {
    GtkWidget* item = make_item(line, sink);
    gtk_menu_shell_append(shell, item);
    gtk_widget_show(item);
  }
}

}  // namespace

void GtkNativeWindow::set_content(GtkWidget* content) {
  if (!box_) return;
  if (!layout_) make_content_layout();
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    gtk_container_remove(GTK_CONTAINER(layout_), content_);
  }
  content_ = content;
  content_fills_ = true;
  gtk_fixed_put(GTK_FIXED(layout_), content_, 0, 0);
  gtk_widget_show(content_);
  // The web view may go before the window does.
  g_signal_connect(content_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<GtkNativeWindow*>(self)->content_ = nullptr;
                   }),
                   this);
}

void GtkNativeWindow::show_menu_bar(const Json& snapshot) {
  if (!window_) return;
  if (menu_bar_) {
    gtk_widget_destroy(menu_bar_);
    menu_bar_ = nullptr;
  }
  if (accels_) {
    gtk_window_remove_accel_group(GTK_WINDOW(window_), accels_);
    g_object_unref(accels_);
    accels_ = nullptr;
  }
  if (snapshot.is_null()) return;
  accels_ = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window_), accels_);
  menu_bar_ = gtk_menu_bar_new();
  add_lines(GTK_MENU_SHELL(menu_bar_), describe_menu(snapshot),
            Sink{G_CALLBACK(on_menu_item_activate), this, accels_});
  gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(box_), menu_bar_, 0);
  gtk_widget_show(menu_bar_);
}

void GtkNativeWindow::popup_menu(const Json& value) {
  if (!window_ || !value.is_object()) return;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk) return;  // not realized: nothing to show the menu over
  if (popup_) gtk_widget_destroy(popup_);
  popup_ = gtk_menu_new();
  add_lines(GTK_MENU_SHELL(popup_), describe_menu(value.value("menu", Json())),
            Sink{G_CALLBACK(on_menu_item_activate), this, nullptr});
  gtk_menu_attach_to_widget(GTK_MENU(popup_), window_, nullptr);

  // "at" is in physical pixels from the client area's corner; GTK places in logical pixels.
  const int scale = gtk_widget_get_scale_factor(window_);
  GdkRectangle at{0, 0, 1, 1};
  GdkDisplay* display = gdk_window_get_display(gdk);
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  const Json position = value.value("at", Json());
  if (position.is_object() && position.value("x", Json()).is_number() &&
      position.value("y", Json()).is_number()) {
    at.x = static_cast<int>(std::lround(position["x"].get<double>() / scale));
    at.y = static_cast<int>(std::lround(position["y"].get<double>() / scale));
  } else if (pointer) {
    gdk_window_get_device_position(gdk, pointer, &at.x, &at.y, nullptr);
  }
  // The page's call is not an input event; the menu still needs one to take the pointer and
  // keyboard, so it gets a press of its own, now.
  GdkEvent* trigger = gtk_get_current_event();
  if (!trigger && pointer) {
    trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = GDK_WINDOW(g_object_ref(gdk));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = 3;
    gdk_event_set_device(trigger, pointer);
  }
  gtk_menu_popup_at_rect(GTK_MENU(popup_), gdk, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         trigger);
  if (trigger) gdk_event_free(trigger);
}

void GtkNativeWindow::drop_menus() {
  if (popup_) {
    GtkWidget* popup = popup_;
    popup_ = nullptr;
    gtk_widget_destroy(popup);
  }
  if (content_) {
    // Nothing tells this object of the content's end from here on, so it forgets the content.
    g_signal_handlers_disconnect_by_data(content_, this);
    content_ = nullptr;
  }
  if (accels_) {
    if (window_) gtk_window_remove_accel_group(GTK_WINDOW(window_), accels_);
    g_object_unref(accels_);
    accels_ = nullptr;
  }
}

void GtkNativeWindow::on_menu_item_activate(GtkMenuItem* item, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  const auto rid = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kRidKey));
  if (rid != 0) self->observer_.menu_activated(rid);
}

}  // namespace tessary::host::gtk
