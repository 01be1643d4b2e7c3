/*
 * Builds one GTK top-level window from a window definition, carries out the shell's string
 * commands on it and reports changes back to an observer. Definition values and commands go in
 * through GTK calls, while GTK signals feed the handlers at the end, which refresh cached state
 * and report only real differences. Sizes inside are logical pixels, as GTK uses, and are
 * multiplied by the scale factor on the way out. The window pointer is null once the widget is
 * gone, and most entry points test it first. Closing can end in the deletion of the object, so
 * nothing may follow those calls.
 */
#include "host/gtk/gtk_window.hpp"

#include <cmath>
#include <string>

#include "host/gtk/gtk_backend_impl.hpp"

namespace tessary::host::gtk {
namespace {

int to_int(double v) {
  return static_cast<int>(std::lround(v));
}

// Turns a logical length into physical pixels. Zero and negative lengths give 0, because a
// negative int cast to unsigned would become a huge size; 800 at scale 2 gives 1600.
std::uint32_t scaled(int v, int scale) {
  return v > 0 ? static_cast<std::uint32_t>(v) * static_cast<std::uint32_t>(scale) : 0u;
}

// Returns a pixbuf the caller must unref, or null when the icon is empty or its data is not
// exactly four bytes per pixel. A 32 by 32 icon needs 4096 bytes; any other length is refused,
// since the pixbuf would otherwise read rows that are not there.
GdkPixbuf* pixbuf_from(const IconImage& icon) {
  // The first factor is widened to size_t so that the whole product is computed in that type.
  const std::size_t expected = std::size_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) return nullptr;
  // g_bytes_new copies the pixels, so the pixbuf does not depend on the icon staying alive. The
  // pixbuf holds its own reference to the bytes, which is why ours can be dropped straight after.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

// Only a real JSON boolean counts: null, a number or a string gives the fallback. Each command
// picks its own, so a null "set_resizable" means true and a null "set_always_on_top" means false.
bool bool_value(const Json& value, bool fallback) {
  return value.is_boolean() ? value.get<bool>() : fallback;
}

}  // namespace

// Properties, size and limits are set before the signals are connected, and the window is
// registered with the backend before it is shown.
GtkNativeWindow::GtkNativeWindow(GtkBackend& backend, const WindowDefinition& d,
                                 WindowObserver& observer)
    : backend_(backend), observer_(observer), limits_(size_limits(d)), forced_theme_(d.theme) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  display_ = display_kind(gtk_widget_get_display(window_));
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  gtk_widget_show(box_);
  gtk_window_set_title(w, d.title.c_str());
  gtk_window_set_resizable(w, d.resizable);
  gtk_window_set_decorated(w, d.decorations);
  gtk_window_set_deletable(w, d.closable);
  gtk_window_set_keep_above(w, d.always_on_top);
  gtk_window_set_keep_below(w, d.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(w, d.skip_taskbar);
  gtk_window_set_accept_focus(w, d.focusable);
  if (d.visible_on_all_workspaces) gtk_window_stick(w);
  // These three are kept here because GTK has no getter for them; state() and the maximize and
  // minimize commands read the copies.
  maximizable_ = d.maximizable;
  minimizable_ = d.minimizable;
  always_on_top_ = d.always_on_top;
  if (const auto& icon = backend_.app_info().window_icon) {
    if (GdkPixbuf* pixbuf = pixbuf_from(*icon)) {
      gtk_window_set_icon(w, pixbuf);
      // The window takes its own reference to the icon, so the one from pixbuf_from is released
      // here.
      g_object_unref(pixbuf);
    }
  }

  // GTK sizes are logical pixels, like the definition's.
  const LogicalSize size = clamp_size({d.width, d.height}, limits_);
  gtk_window_set_default_size(w, to_int(size.width), to_int(size.height));
  apply_limits();
  // A Wayland compositor places every new window itself: a place or centring asked for here
  // would be ignored.
  if (display_ == LinuxDisplay::X11) {
    // A position counts only when both coordinates are given. With just one of them the definition
    // is treated as having none, and centring may still apply.
    if (d.x && d.y) {
      gtk_window_move(w, to_int(*d.x), to_int(*d.y));
    } else if (d.center) {
      gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    }
  }

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale), this);

  backend_.window_opened(this);
  // The first theme is settled without a report, since the observer has no earlier value that
  // changed.
  decide_theme(false);
  // Maximizing and fullscreen are requested before the window is shown, so that it can appear in
  // that state at once.
  if (d.maximized) gtk_window_maximize(w);
  if (d.fullscreen) set_fullscreen(true);
  if (d.visible) {
    gtk_widget_show(window_);
    if (d.focus) gtk_window_present(w);
  }
  // Baseline for on_scale, which stays silent until the factor differs from this one.
  last_scale_ = gtk_widget_get_scale_factor(window_);
}

// Handles both ways a window ends. If the widget was destroyed first, on_destroy has already
// cleared window_ and only the cleanup calls run again; otherwise the widget is still alive and is
// destroyed here.
GtkNativeWindow::~GtkNativeWindow() {
  backend_.window_closed(this);
  drop_menus();
  drop_look();
  if (window_) {
    // The shell is letting go of this window: no reports to it from here on.
    g_signal_handlers_disconnect_by_data(window_, this);
    if (layout_) g_signal_handlers_disconnect_by_data(layout_, this);
    GtkWidget* w = window_;
    // Cleared before the destroy call, so that anything reaching this object during the teardown
    // finds no window.
    window_ = nullptr;
    gtk_widget_destroy(w);
  }
}

double GtkNativeWindow::scale_factor() const {
  return window_ ? gtk_widget_get_scale_factor(window_) : 1.0;
}

PhysicalSize GtkNativeWindow::inner_size() const {
  if (!window_) return {};
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  const int s = gtk_widget_get_scale_factor(window_);
  return {scaled(w, s), scaled(h, s)};
}

PhysicalPosition GtkNativeWindow::outer_position() const {
  if (!window_) return {};
  const int s = gtk_widget_get_scale_factor(window_);
  // The GDK window exists only once the widget is realized, and its frame extents include the
  // window manager's decorations. Before that GTK's own idea of the position has to do. Either way
  // logical 100 at scale 2 is returned as 200.
  if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    return {frame.x * s, frame.y * s};
  }
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  return {x * s, y * s};
}

void GtkNativeWindow::check_known(std::string_view query) const {
  check_supported_on_linux(query, nullptr, display_);
}

WindowState GtkNativeWindow::state() const {
  WindowState st;
  if (!window_) return st;
  GtkWindow* w = GTK_WINDOW(window_);
  const int s = gtk_widget_get_scale_factor(window_);
  st.title = gtk_window_get_title(w) ? gtk_window_get_title(w) : "";
  st.scale_factor = s;
  st.inner_size = inner_size();
  st.outer_position = outer_position();
  // Until a GDK window exists the frame is unknown, so outer and inner values start out equal and
  // are told apart below.
  st.outer_size = st.inner_size;
  st.inner_position = st.outer_position;
  if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    st.outer_size = {scaled(frame.width, s), scaled(frame.height, s)};
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    st.inner_position = {x * s, y * s};
  }
  st.theme = theme_;
  // These three come from the last window-state event, not from the last request, so they can lag
  // behind a command that was just sent.
  st.fullscreen = fullscreen_;
  st.minimized = minimized_;
  st.maximized = maximized_;
  st.focused = gtk_window_is_active(w);
  st.decorated = gtk_window_get_decorated(w);
  st.resizable = gtk_window_get_resizable(w);
  st.maximizable = maximizable_;
  st.minimizable = minimizable_;
  st.closable = gtk_window_get_deletable(w);
  st.visible = gtk_widget_get_visible(window_);
  st.enabled = gtk_widget_get_sensitive(window_);
  st.always_on_top = always_on_top_;
  return st;
}

// Hands the limits to the window manager and then fits the current size to them, because new hints
// need not resize a window that is already open. With a maximum width of 800, a window 1000 wide
// is resized to 800. An absent limit leaves its mask bit out, which also withdraws a limit set
// earlier.
void GtkNativeWindow::apply_limits() {
  if (!window_) return;
  GdkGeometry geometry{};
  int mask = 0;
  if (limits_.min) {
    geometry.min_width = to_int(limits_.min->width);
    geometry.min_height = to_int(limits_.min->height);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (limits_.max) {
    geometry.max_width = to_int(limits_.max->width);
    geometry.max_height = to_int(limits_.max->height);
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry,
                                static_cast<GdkWindowHints>(mask));
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  const LogicalSize fitted = clamp_size({double(w), double(h)}, limits_);
  if (to_int(fitted.width) != w || to_int(fitted.height) != h) set_content_size(fitted);
}

void GtkNativeWindow::set_content_size(LogicalSize size) {
  const LogicalSize fitted = clamp_size(size, limits_);
  // GTK refuses a resize to zero or less, so each side is at least 1 even if the request rounds
  // down to 0.
  gtk_window_resize(GTK_WINDOW(window_), std::max(1, to_int(fitted.width)),
                    std::max(1, to_int(fitted.height)));
}

void GtkNativeWindow::center() {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
    monitor = gdk_display_get_monitor_at_window(display, gdk);
  }
  // An unrealized window has no monitor of its own, and a display may name no primary one, so the
  // choice falls back to the first monitor. With none at all the window stays where it is.
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    // Centres by the larger of content and frame, so that title bar and borders count: content 600
    // high in a frame 637 high is placed as 637.
    w = std::max(w, frame.width);
    h = std::max(h, frame.height);
  }
  const PhysicalPosition p =
      centred_position({std::uint32_t(std::max(w, 0)), std::uint32_t(std::max(h, 0))},
                       {area.x, area.y}, {std::uint32_t(area.width), std::uint32_t(area.height)});
  gtk_window_move(GTK_WINDOW(window_), p.x, p.y);
}

// Combines the forced theme with the desktop's. The backend is told every time, even if nothing
// changed, while the observer hears only of a real change and only when `report` is set.
void GtkNativeWindow::decide_theme(bool report) {
  const Theme next = host::decide_theme(forced_theme_, backend_.desktop_theme());
  const bool changed = next != theme_;
  theme_ = next;
  backend_.show_theme(theme_);
  if (report && changed) observer_.theme_changed(theme_);
}

void GtkNativeWindow::desktop_theme_changed() {
  decide_theme(true);
}

// Only sends the request; fullscreen_ follows when on_window_state sees the new state.
void GtkNativeWindow::set_fullscreen(bool on) {
  if (!window_) return;
  if (on) {
    gtk_window_fullscreen(GTK_WINDOW(window_));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  }
}

void GtkNativeWindow::request_close() {
  if (!window_) return;
  // The observer decides: a false answer leaves the window open and untouched. After destroy()
  // this object may be gone.
  if (observer_.close_requested()) destroy();
}

void GtkNativeWindow::destroy() {
  // The destroy handler reports to the shell, which may delete this object: touch nothing after.
  if (window_) gtk_widget_destroy(window_);
}

void GtkNativeWindow::begin_move_drag() {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // Without a pointing device there is no position to start from, so the request is dropped.
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The drag is started as if by button 1, the primary one, from the pointer's current place on
  // the screen. From here the window manager moves the window.
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
}

void GtkNativeWindow::begin_resize_drag(const Json& direction) {
  static const std::pair<const char*, GdkWindowEdge> edges[] = {
      {"East", GDK_WINDOW_EDGE_EAST},
      {"North", GDK_WINDOW_EDGE_NORTH},
      {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
      {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
      {"South", GDK_WINDOW_EDGE_SOUTH},
      {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
      {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST},
      {"West", GDK_WINDOW_EDGE_WEST}};
  // get_ref below would throw on a value of another type. A string that matches no edge does
  // nothing.
  if (!direction.is_string()) return;
  for (const auto& [name, edge] : edges) {
    // The window module hands the direction on in lower case ("northeast").
    if (g_ascii_strcasecmp(direction.get_ref<const std::string&>().c_str(), name) != 0) continue;
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_resize_drag(GTK_WINDOW(window_), edge, 1, x, y, GDK_CURRENT_TIME);
  }
}

// Commands sent after the window is gone, and names that match no branch, are ignored. The "close"
// and "destroy" branches may delete this object, so no code may be added after the chain that
// touches a member.
void GtkNativeWindow::apply(std::string_view command, const Json& value) {
  if (!window_) return;
  GtkWindow* w = GTK_WINDOW(window_);
  const double scale = scale_factor();
  // Look and pointer commands get the first chance; a true result means the command is done.
  if (apply_look_and_pointer(command, value)) return;
  if (command == "set_title") {
    if (value.is_string()) gtk_window_set_title(w, value.get_ref<const std::string&>().c_str());
  } else if (command == "set_size") {
    if (auto size = parse_size_value(value, scale)) set_content_size(*size);
  } else if (command == "set_min_size" || command == "set_max_size") {
    std::optional<LogicalSize> size;
    if (!value.is_null()) {
      size = parse_size_value(value, scale);
      // Null removes the limit, but a value that cannot be parsed leaves the old one in force.
      if (!size) return;
    }
    (command == "set_min_size" ? limits_.min : limits_.max) = size;
    apply_limits();
  } else if (command == "set_size_constraints") {
    if (!value.is_object()) return;
    const auto get = [&](const char* key) -> std::optional<double> {
      auto it = value.find(key);
      if (it == value.end() || !it->is_number()) return std::nullopt;
      return it->get<double>();
    };
    // Starts from a fresh definition, so the new limits replace the old ones as a whole: a key
    // that is missing or not a number does not keep its earlier value.
    WindowDefinition d;
    d.min_width = get("minWidth");
    d.min_height = get("minHeight");
    d.max_width = get("maxWidth");
    d.max_height = get("maxHeight");
    limits_ = size_limits(d);
    apply_limits();
  } else if (command == "set_position") {
    if (auto p = parse_position_value(value, scale)) gtk_window_move(w, to_int(p->x), to_int(p->y));
  } else if (command == "center") {
    center();
  } else if (command == "maximize") {
    if (maximizable_) gtk_window_maximize(w);
  } else if (command == "unmaximize") {
    gtk_window_unmaximize(w);
  } else if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
    // Restoring is always allowed, but growing needs a window that is both maximizable and
    // resizable. The plain "maximize" command checks only the first.
    if (maximized_) {
      gtk_window_unmaximize(w);
    } else if (maximizable_ && gtk_window_get_resizable(w)) {
      gtk_window_maximize(w);
    }
  } else if (command == "minimize") {
    if (minimizable_) gtk_window_iconify(w);
  } else if (command == "unminimize") {
    gtk_window_deiconify(w);
  } else if (command == "show") {
    gtk_widget_show(window_);
  } else if (command == "hide") {
    gtk_widget_hide(window_);
  } else if (command == "set_focus") {
    gtk_window_present(w);
  } else if (command == "set_fullscreen" || command == "set_simple_fullscreen") {
    set_fullscreen(bool_value(value, false));
  } else if (command == "set_resizable") {
    gtk_window_set_resizable(w, bool_value(value, true));
  } else if (command == "set_decorations") {
    gtk_window_set_decorated(w, bool_value(value, true));
  } else if (command == "set_always_on_top") {
    always_on_top_ = bool_value(value, false);
    gtk_window_set_keep_above(w, always_on_top_);
  } else if (command == "set_always_on_bottom") {
    gtk_window_set_keep_below(w, bool_value(value, false));
  } else if (command == "set_skip_taskbar") {
    gtk_window_set_skip_taskbar_hint(w, bool_value(value, false));
  } else if (command == "set_closable") {
    gtk_window_set_deletable(w, bool_value(value, true));
  } else if (command == "set_maximizable") {
    maximizable_ = bool_value(value, true);
  } else if (command == "set_minimizable") {
    minimizable_ = bool_value(value, true);
  } else if (command == "set_enabled") {
    gtk_widget_set_sensitive(window_, bool_value(value, true));
  } else if (command == "set_focusable") {
    gtk_window_set_accept_focus(w, bool_value(value, true));
  } else if (command == "set_visible_on_all_workspaces") {
    if (bool_value(value, false)) {
      gtk_window_stick(w);
    } else {
      gtk_window_unstick(w);
    }
  } else if (command == "request_user_attention") {
    // Any value other than null turns the hint on, whatever kind of attention it names; null turns
    // it off.
    gtk_window_set_urgency_hint(w, !value.is_null());
  } else if (command == "set_theme") {
    // Null returns the choice to the desktop theme. A value other than "dark" or "light" changes
    // nothing and skips the new decision.
    if (value.is_null()) {
      forced_theme_.reset();
    } else if (value == "dark" || value == "light") {
      forced_theme_ = value == "dark" ? Theme::Dark : Theme::Light;
    } else {
      return;
    }
    decide_theme(true);
  } else if (command == "start_dragging") {
    begin_move_drag();
  } else if (command == "start_resize_dragging") {
    begin_resize_drag(value);
  } else if (command == "set_menu") {
    show_menu_bar(value);
  } else if (command == "popup_menu") {
    popup_menu(value);
  } else if (command == "close") {
    request_close();
  } else if (command == "destroy") {
    destroy();
  }
}

gboolean GtkNativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkNativeWindow*>(self)->request_close();
  return TRUE;  // destruction, if any, already happened above
}

// Runs when the widget is destroyed, whether through destroy() or from GTK's side.
void GtkNativeWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  // Disconnected first, because handlers such as on_active use window_ without a null check and
  // must not run once it is cleared.
  g_signal_handlers_disconnect_by_data(self->window_, self);
  self->drop_menus();
  self->drop_look();
  // With this null the destructor will not destroy the widget a second time.
  self->window_ = nullptr;
  self->backend_.window_closed(self);
  self->observer_.destroyed();  // may delete self
}

// GTK sends this event for moves and resizes alike, so size and position are each compared with
// the last reported value and only the one that differs is passed on.
gboolean GtkNativeWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  // Without a window manager nothing else holds the limits against a direct resize.
  const LogicalSize fitted =
      clamp_size({double(event->width), double(event->height)}, self->limits_);
  if (to_int(fitted.width) != event->width || to_int(fitted.height) != event->height) {
    self->set_content_size(fitted);
  }
  const PhysicalSize inner = self->inner_size();
  const PhysicalPosition outer = self->outer_position();
  if (!(inner == self->last_inner_)) {
    self->last_inner_ = inner;
    self->observer_.resized(inner);
  }
  // On Wayland the position is always the unknown 0, 0: no move is ever seen.
  if (self->display_ == LinuxDisplay::X11 && !(outer == self->last_outer_)) {
    self->last_outer_ = outer;
    self->observer_.moved(outer);
  }
  // FALSE lets GTK carry on with its own handling of the event.
  return FALSE;
}

// The only place here that updates these flags, so they also follow changes made by the user or
// the window manager. Each event carries the complete new state, so every flag is simply
// overwritten.
gboolean GtkNativeWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  const auto s = event->new_window_state;
  self->fullscreen_ = (s & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  self->maximized_ = (s & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  self->minimized_ = (s & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

void GtkNativeWindow::on_active(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  const bool active = gtk_window_is_active(GTK_WINDOW(self->window_));
  // Repeated notifications with the same value stop here, so the observer hears each change once.
  if (active == self->focused_) return;
  self->focused_ = active;
  if (active) {
    // The keyboard belongs to the page: hand the focus on to the web view.
    if (self->content_) gtk_widget_grab_focus(self->content_);
  }
  self->observer_.focus_changed(active);
}

void GtkNativeWindow::on_scale(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkNativeWindow*>(data);
  const int scale = gtk_widget_get_scale_factor(self->window_);
  if (scale == self->last_scale_) return;
  self->last_scale_ = scale;
  // The client area keeps its logical size, so its physical size changed: pages hear of it as
  // of any other resize, before the scale change, as the Windows host reports them.
  const PhysicalSize inner = self->inner_size();
  // Storing the size here keeps a later configure event from reporting the same resize again. An
  // 800 by 600 client area going from scale 1 to 2 is reported as 1600 by 1200.
  if (!(inner == self->last_inner_)) {
    self->last_inner_ = inner;
    self->observer_.resized(inner);
  }
  self->observer_.scale_changed(scale, inner);
}

}  // namespace tessary::host::gtk
