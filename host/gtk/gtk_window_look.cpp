// Window commands beyond size and state: the cursor (icon, visibility, grab, position), clicks
// passing through, the window icon and background, and the values GTK cannot show.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/gtk/gtk_backend_impl.hpp"
#include "host/gtk/gtk_window.hpp"
#include "host/gtk/policy/gtk_window_commands.hpp"

namespace tessary::host::gtk {
namespace {

// Each command picks what a value that is not a boolean means: set_cursor_visible takes it as
// true, set_cursor_grab and set_ignore_cursor_events as false.
bool bool_value(const Json& value, bool fallback) {
  return value.is_boolean() ? value.get<bool>() : fallback;
}

// The {"width", "height", "rgba"} value of an image, as a pixbuf; null when it is not one.
GdkPixbuf* pixbuf_from_value(const Json& value) {
  if (!value.is_object()) return nullptr;
  const auto width = value.find("width"), height = value.find("height"), rgba = value.find("rgba");
  // The cap of 4096 a side keeps the int conversions and the row length w * 4 far from overflow;
  // zero and negative sizes are refused here too.
  const auto dimension = [&](Json::const_iterator it) {
    return it != value.end() && it->is_number_integer() && it->get<std::int64_t>() > 0 &&
           it->get<std::int64_t>() <= 4096;
  };
  if (!dimension(width) || !dimension(height) || rgba == value.end()) return nullptr;
  std::vector<std::uint8_t> bytes;
  if (rgba->is_binary()) {
    bytes.assign(rgba->get_binary().begin(), rgba->get_binary().end());
  } else if (rgba->is_array()) {
    for (const auto& byte : *rgba) {
      if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) return nullptr;
      bytes.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
    }
  }
  const int w = width->get<int>(), h = height->get<int>();
  // Exactly four bytes a pixel with no row padding, so a 32 by 32 image needs 4096; the stride of
  // w * 4 below relies on it. An rgba of another JSON type left the vector empty and fails here.
  if (bytes.size() != std::size_t(w) * std::size_t(h) * 4) return nullptr;
  // g_bytes_new copies, so the pixels outlive the vector; the pixbuf holds its own reference to
  // them, and the caller owns the returned pixbuf.
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(data, GDK_COLORSPACE_RGB, TRUE, 8, w, h, w * 4);
  g_bytes_unref(data);
  return pixbuf;
}

// Every GDK window of the toplevel, its own and those of the widgets inside (the web view has
// one): a cursor set on the toplevel alone would not show over them.
void set_cursor_tree(GdkWindow* window, GdkCursor* cursor) {
  // A null cursor makes a window use its parent's, so null all the way down shows the default
  // arrow. GDK keeps its own reference to the cursor.
  gdk_window_set_cursor(window, cursor);
  GList* children = gdk_window_get_children(window);
  for (GList* c = children; c; c = c->next) set_cursor_tree(GDK_WINDOW(c->data), cursor);
  g_list_free(children);
}

}  // namespace

// Brings the screen in line with cursor_ and cursor_hidden_, so it has to follow a change to
// either. Hiding shows a blank cursor without clearing cursor_, so making the pointer visible
// again brings back the chosen icon.
void GtkNativeWindow::show_cursor() {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  // Before the window is realized there is nothing to set a cursor on; the two fields keep the
  // choice for a later call.
  if (!gdk) return;
  GdkCursor* shown = cursor_;
  GdkCursor* blank = nullptr;
  if (cursor_hidden_) {
    blank = gdk_cursor_new_for_display(gtk_widget_get_display(window_), GDK_BLANK_CURSOR);
    shown = blank;
  }
  set_cursor_tree(gdk, shown);
  if (blank) g_object_unref(blank);
}

void GtkNativeWindow::grab_cursor(bool grab) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  if (!grab) {
    // The seat is shared by the whole display connection, so only a grab made here is ended;
    // otherwise turning the grab off could end one that an open menu holds.
    if (cursor_grabbed_ && seat) gdk_seat_ungrab(seat);
    cursor_grabbed_ = false;
    return;
  }
  // Every pointer event goes to this window while the grab holds. GDK's input-device grab has no
  // confinement, so the pointer itself can still leave the window.
  GdkWindow* gdk = gtk_widget_get_window(window_);
  // With owner_events TRUE, events over this program's own windows still reach the widgets there.
  // A missing GDK window or seat gets the status of an unviewable window, so it leads to the same
  // error.
  const GdkGrabStatus status = gdk && seat
                                   ? gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_ALL_POINTING,
                                                   TRUE, nullptr, nullptr, nullptr, nullptr)
                                   : GDK_GRAB_NOT_VIEWABLE;
  if (status != GDK_GRAB_SUCCESS) {
    throw UnsupportedOnLinux(
        status == GDK_GRAB_NOT_VIEWABLE
            ? "Linux (GTK) cannot grab the cursor for a window not shown"
            : "Linux (GTK) could not grab the cursor: another program holds it");
  }
  cursor_grabbed_ = true;
}

void GtkNativeWindow::warp_cursor(const Json& value) {
  // Client coordinates in physical pixels, as the window module hands them on.
  const auto x = value.find("x"), y = value.find("y");
  if (!value.is_object() || x == value.end() || y == value.end() || !x->is_number() ||
      !y->is_number() || !std::isfinite(x->get<double>()) || !std::isfinite(y->get<double>())) {
    throw std::invalid_argument("a position is {\"x\", \"y\"}");
  }
  GdkWindow* gdk = gtk_widget_get_window(window_);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!gdk || !pointer) {
    throw UnsupportedOnLinux("Linux (GTK) cannot move the cursor: the window is not shown");
  }
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(gdk, &origin_x, &origin_y);
  const double scale = scale_factor();
  // GDK places the pointer in logical pixels from the screen's corner: at scale 2, x = 300 in a
  // window at 100 goes to 100 + 150 = 250. The clamp keeps the rounded value within int.
  const auto to_screen = [&](double physical, int origin) {
    return origin + static_cast<int>(std::lround(std::clamp(physical / scale, -1e6, 1e6)));
  };
  gdk_device_warp(pointer, gtk_widget_get_screen(window_), to_screen(x->get<double>(), origin_x),
                  to_screen(y->get<double>(), origin_y));
}

void GtkNativeWindow::set_background(const Json& value) {
  GtkStyleContext* style = gtk_widget_get_style_context(window_);
  // The old provider goes first so that colours do not pile up on the style context; null then
  // ends with the theme's own background.
  if (background_) {
    gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(background_));
    g_clear_object(&background_);
  }
  if (value.is_null()) return;
  if (!value.is_array() || value.size() < 3 || value.size() > 4) {
    throw std::invalid_argument("a colour is [r, g, b, a]");
  }
  unsigned part[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_number_unsigned() || value[i].get<unsigned>() > 255) {
      throw std::invalid_argument("a colour part is a number from 0 to 255");
    }
    part[i] = value[i].get<unsigned>();
  }
  char css[96];
  std::snprintf(css, sizeof css, "* { background-color: rgba(%u, %u, %u, %.4f); }", part[0],
                part[1], part[2], part[3] / 255.0);
  background_ = gtk_css_provider_new();
  gtk_css_provider_load_from_data(background_, css, -1, nullptr);
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(background_),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

bool GtkNativeWindow::apply_look_and_pointer(std::string_view command, const Json& value) {
  // Runs before anything changes, and also for commands this function does not handle: `center`
  // under Wayland throws here rather than returning false.
  check_supported_on_linux(command, value, display_);
  if (command == "set_content_protected" || command == "set_effects" ||
      command == "set_progress_bar" || command == "set_badge_count" ||
      command == "set_overlay_icon" || command == "set_title_bar_style") {
    return true;  // what passed the check is what the window already shows
  }
  if (command == "set_cursor_icon") {
    const std::string name = css_cursor_name(value.is_string() ? value.get<std::string>() : "");
    // The new cursor is made before the old one is released, so a name the theme lacks leaves the
    // current cursor in place.
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(window_), name.c_str());
    if (!cursor) throw UnsupportedOnLinux("the cursor theme has no `" + name + "` cursor");
    if (cursor_) g_object_unref(cursor_);
    cursor_ = cursor;
    show_cursor();
  } else if (command == "set_cursor_visible") {
    cursor_hidden_ = !bool_value(value, true);
    show_cursor();
  } else if (command == "set_cursor_grab") {
    grab_cursor(bool_value(value, false));
  } else if (command == "set_cursor_position") {
    warp_cursor(value);
  } else if (command == "set_ignore_cursor_events") {
    // An empty input shape lets every click through to what lies below.
    if (bool_value(value, false)) {
      cairo_region_t* empty = cairo_region_create();
      gtk_widget_input_shape_combine_region(window_, empty);
      cairo_region_destroy(empty);
    } else {
      gtk_widget_input_shape_combine_region(window_, nullptr);
    }
  } else if (command == "set_icon") {
    GdkPixbuf* pixbuf = pixbuf_from_value(value);
    if (!pixbuf) throw std::invalid_argument("the image cannot be made into an icon");
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    g_object_unref(pixbuf);
  } else if (command == "set_background_color") {
    set_background(value);
  } else {
    return false;
  }
  return true;
}

// Has to run while window_ is still alive, because the display that holds the grab is reached
// through it. The fields are reset, so a second call finds nothing to release.
void GtkNativeWindow::drop_look() {
  if (cursor_grabbed_ && window_) {
    if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_))) {
      gdk_seat_ungrab(seat);
    }
  }
  cursor_grabbed_ = false;
  g_clear_object(&cursor_);
  g_clear_object(&background_);
}

}  // namespace tessary::host::gtk
