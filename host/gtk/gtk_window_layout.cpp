// The content's place in the window: a fixed container below the menu bar. The content fills it
// until a page gives the web view a position or size of its own.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "host/gtk/gtk_backend_impl.hpp"
#include "host/gtk/gtk_window.hpp"

namespace tessary::host::gtk {
namespace {

// A member of a {"x","y"} / {"width","height"} value in physical pixels, as logical pixels.
int logical(const Json& value, const char* key, double scale, double low) {
  const auto it = value.is_object() ? value.find(key) : value.end();
  if (it == value.end() || !it->is_number() || !std::isfinite(it->get<double>())) {
    throw std::invalid_argument(std::string("missing field `") + key + "`");
  }
  const double v = std::clamp(it->get<double>(), low, double(1 << 20)) / scale;
  return static_cast<int>(std::lround(v));
}

}  // namespace

void GtkNativeWindow::make_content_layout() {
  layout_ = gtk_fixed_new();
  gtk_box_pack_end(GTK_BOX(box_), layout_, TRUE, TRUE, 0);
  gtk_widget_show(layout_);
  g_signal_connect_after(layout_, "size-allocate", G_CALLBACK(on_layout_allocate), this);
}

void GtkNativeWindow::on_layout_allocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  // The fixed container gave the content its requested size; filling overrides that.
  if (self->content_ && self->content_fills_) gtk_widget_size_allocate(self->content_, allocation);
}

void GtkNativeWindow::move_content(const Json& position) {
  if (!content_ || !layout_) throw std::runtime_error("the window shows no web view");
  const double scale = scale_factor();
  const int x = logical(position, "x", scale, -double(1 << 20));
  const int y = logical(position, "y", scale, -double(1 << 20));
  content_fills_ = false;
  gtk_fixed_move(GTK_FIXED(layout_), content_, x, y);
  gtk_widget_queue_resize(layout_);
}

void GtkNativeWindow::resize_content(const Json& size) {
  if (!content_ || !layout_) throw std::runtime_error("the window shows no web view");
  const double scale = scale_factor();
  const int width = logical(size, "width", scale, 1);
  const int height = logical(size, "height", scale, 1);
  content_fills_ = false;
  gtk_widget_set_size_request(content_, width, height);
  gtk_widget_queue_resize(layout_);
}

void GtkNativeWindow::set_content_fills(bool fills) {
  if (!content_ || !layout_) throw std::runtime_error("the window shows no web view");
  content_fills_ = fills;
  if (fills) {
    gtk_widget_set_size_request(content_, -1, -1);
    gtk_fixed_move(GTK_FIXED(layout_), content_, 0, 0);
  } else {
    // Keeps the size it has now, no longer following the window.
    GtkAllocation now{};
    gtk_widget_get_allocation(content_, &now);
    gtk_widget_set_size_request(content_, std::max(1, now.width), std::max(1, now.height));
  }
  gtk_widget_queue_resize(layout_);
}

}  // namespace tessary::host::gtk
