#include "host/gtk/gtk_load_error.hpp"

#include <gio/gio.h>

#include "host/load_error_page.hpp"

namespace tessary::host::gtk {
namespace {

constexpr const char* kStateKey = "tessary-load-error-page";

// The monitor reports a network as soon as a route appears, which is often before name lookup
// works again; the retry waits this long after the report.
constexpr guint kRetrySettleMs = 1000;

struct LoadErrorState {
  WebKitWebView* view = nullptr;  // the state lives as the view's data, so never dangles
  std::string product_name;
  std::string local_origin;
  ReconnectRetry retry;
  bool own_load_pending = false;  // the page was asked for; its load has not started yet
  gulong monitor_handler = 0;
  guint retry_source = 0;
};

bool network_available() {
  return g_network_monitor_get_network_available(g_network_monitor_get_default());
}

void cancel_scheduled_retry(LoadErrorState& state) {
  if (state.retry_source) g_source_remove(state.retry_source);
  state.retry_source = 0;
}

// WebKit reports failed loads of the main frame only; a sub-frame that fails keeps the engine's
// own handling inside its frame.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error,
                        gpointer data) {
  auto& state = *static_cast<LoadErrorState*>(data);
  if (!uri || !error) return FALSE;
  const bool online = network_available();
  const auto reason =
      classify_load_failure({g_quark_to_string(error->domain), error->code}, online);
  // Cancelled loads and downloads show nothing, as with the engine's own handling; the shell's
  // own origins keep the engine's page, which has no origin to lend.
  if (!reason || !error_page_allowed_for(uri, state.local_origin)) return FALSE;
  const std::string html = render_load_error_page(
      {state.product_name, uri, *reason, error->message ? error->message : ""});
  // Shown as the failed address's document, as the engine shows its own page: the address stays,
  // reload and location.reload() load it again and the history is that of the failed load. The
  // page takes the address's origin, so the bridge treats it like any page from there.
  webkit_web_view_load_alternate_html(view, html.c_str(), uri, uri);
  cancel_scheduled_retry(state);
  state.own_load_pending = true;
  // A failure that itself says the network is gone counts as offline even when the monitor has
  // not caught up, so the page's promise to load again by itself holds.
  state.retry.shown(online && *reason != LoadFailureReason::NoNetwork);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& state = *static_cast<LoadErrorState*>(data);
  if (event != WEBKIT_LOAD_STARTED) return;
  if (state.own_load_pending) {
    state.own_load_pending = false;  // the page itself starting
    return;
  }
  cancel_scheduled_retry(state);
  state.retry.left();
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto& state = *static_cast<LoadErrorState*>(data);
  if (!state.retry.network_changed(available)) return;
  cancel_scheduled_retry(state);
  state.retry_source = g_timeout_add(
      kRetrySettleMs,
      [](gpointer p) -> gboolean {
        auto& s = *static_cast<LoadErrorState*>(p);
        s.retry_source = 0;
        webkit_web_view_reload(s.view);
        return G_SOURCE_REMOVE;
      },
      &state);
}

// The monitor outlives every view: once a view is destroyed (it may still be referenced for a
// while) nothing may reach it from there.
void detach(LoadErrorState& state) {
  cancel_scheduled_retry(state);
  if (state.monitor_handler) {
    g_signal_handler_disconnect(g_network_monitor_get_default(), state.monitor_handler);
  }
  state.monitor_handler = 0;
}

void on_view_destroy(GtkWidget*, gpointer data) {
  detach(*static_cast<LoadErrorState*>(data));
}

void destroy_state(gpointer data) {
  auto* state = static_cast<LoadErrorState*>(data);
  detach(*state);
  delete state;
}

}  // namespace

void attach_load_error_page(WebKitWebView* view, std::string product_name,
                            std::string local_origin) {
  auto* state = new LoadErrorState;
  state->view = view;
  state->product_name = std::move(product_name);
  state->local_origin = std::move(local_origin);
  state->monitor_handler = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                            G_CALLBACK(on_network_changed), state);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), state);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), state);
  // Freed with the view, after its own handlers are gone.
  g_object_set_data_full(G_OBJECT(view), kStateKey, state, destroy_state);
}

}  // namespace tessary::host::gtk
