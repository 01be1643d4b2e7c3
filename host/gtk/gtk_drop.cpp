// Files dragged onto a web view go to the shell, not to the page: the view would otherwise
// navigate to a dropped file. Other drags (text, links inside the page) stay with WebKit.
#include <cmath>

#include "host/gtk/gtk_webview.hpp"
#include "host/gtk/gtk_window.hpp"

namespace tessary::host::gtk {
namespace {

// Atoms are interned, so comparing them is enough. When this is false the handlers below step
// aside and the drag stays with WebKit.
bool offers_uris(GdkDragContext* context) {
  const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  }
  return false;
}

// Converts widget coordinates to physical pixels, so 100, 50 at scale 2 is reported as 200, 100.
// Paths go along with Enter and Drop only.
void report(WebviewCore& core, GtkWidget* widget, DragKind kind, int x, int y) {
  if (!core.window) return;
  const int s = gtk_widget_get_scale_factor(widget);
  DragEvent event;
  event.kind = kind;
  if (kind == DragKind::Enter || kind == DragKind::Drop) event.paths = core.drag_paths;
  event.x = double(x) * s;
  event.y = double(y) * s;
  core.window->report_drag(event);
}

struct DragPoint {
  int x = 0;
  int y = 0;
};

DragPoint last_point(const WebviewCore& core) {
  return {core.drag_x, core.drag_y};
}

void set_point(WebviewCore& core, int x, int y) {
  core.drag_x = x;
  core.drag_y = y;
}

// The first motion only asks for the file list; on_data reports Enter once it arrives. Motions
// after that report Over.
gboolean on_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer) {
  auto core = GtkNativeWebview::core_of(WEBKIT_WEB_VIEW(widget));
  if (!core || !core->drop_files || !offers_uris(context)) return FALSE;
  // The drag is still here, so a leave waiting to be reported is withdrawn.
  if (core->drag_leave_source) {
    g_source_remove(core->drag_leave_source);
    core->drag_leave_source = 0;
  }
  set_point(*core, x, y);
  if (!core->drag_entered) {
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  } else {
    report(*core, widget, DragKind::Over, x, y);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, int x, int y, GtkSelectionData* data,
             guint, guint time, gpointer) {
  auto core = GtkNativeWebview::core_of(WEBKIT_WEB_VIEW(widget));
  if (!core || !core->drop_files || !offers_uris(context)) return;
  // Keeps later handlers of this signal, WebKit's included, from acting on the data.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  core->drag_paths.clear();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u; ++u) {
      // A URI that is not a local file gives null and is skipped, so the list may end up empty.
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        core->drag_paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  // Coordinates of 0, 0 are taken as no position given, and the last motion or drop point is used.
  const DragPoint p = (x || y) ? DragPoint{x, y} : last_point(*core);
  // The same signal answers requests from both on_motion and on_drop; this flag tells them apart.
  if (core->drag_drop_pending) {
    report(*core, widget, DragKind::Drop, p.x, p.y);
    // Reports success to the drag source; FALSE means it must not delete the originals.
    gtk_drag_finish(context, TRUE, FALSE, time);
    core->drag_drop_pending = false;
    core->drag_entered = false;
    core->drag_paths.clear();
  } else if (!core->drag_entered) {
    core->drag_entered = true;
    report(*core, widget, DragKind::Enter, p.x, p.y);
  }
}

// The weak pointer lets the web view go away while the task waits. The raw widget pointer is used
// only if the core still exists and has its view.
struct LeaveTask {
  std::weak_ptr<WebviewCore> core;
  GtkWidget* widget;
};

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  auto core = GtkNativeWebview::core_of(WEBKIT_WEB_VIEW(widget));
  if (!core || !core->drop_files || !offers_uris(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // No Enter was reported, so there is nothing to end, or a leave is already queued.
  if (!core->drag_entered || core->drag_leave_source) return;
  // GTK sends a leave right before a drop; only a leave with no drop after it is one.
  core->drag_leave_source = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* task = static_cast<LeaveTask*>(data);
        if (auto c = task->core.lock(); c && c->view) {
          // This source is about to be removed; a stale id would make on_motion or on_drop remove
          // it again.
          c->drag_leave_source = 0;
          if (c->drag_entered && !c->drag_drop_pending) {
            const DragPoint p = last_point(*c);
            report(*c, task->widget, DragKind::Leave, p.x, p.y);
            c->drag_entered = false;
            c->drag_paths.clear();
          }
        }
        return G_SOURCE_REMOVE;
      },
      new LeaveTask{core, widget}, [](gpointer p) { delete static_cast<LeaveTask*>(p); });
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer) {
  auto core = GtkNativeWebview::core_of(WEBKIT_WEB_VIEW(widget));
  if (!core || !core->drop_files || !offers_uris(context)) return FALSE;
  // Cancels the leave that preceded this drop, which would otherwise be left queued.
  if (core->drag_leave_source) {
    g_source_remove(core->drag_leave_source);
    core->drag_leave_source = 0;
  }
  set_point(*core, x, y);
  // Must be set before the request, because on_data reads it to report Drop and finish the drag.
  core->drag_drop_pending = true;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

}  // namespace

void attach_file_drops(WebKitWebView* view, const std::shared_ptr<WebviewCore>&) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), nullptr);
}

}  // namespace tessary::host::gtk
