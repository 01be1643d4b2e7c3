#include "host/gtk/gtk_recovery.hpp"

#include <cstdio>
#include <string_view>

#include "host/engine_recovery.hpp"
#include "host/gtk/gtk_webview.hpp"
#include "host/recovery_page.hpp"

namespace tessary::host::gtk {
namespace {

constexpr const char* kStateKey = "tessary-engine-recovery";
// While the web process is unresponsive the policy is asked again at this pace, so the grace
// period ends on time even when WebKit reports nothing new.
constexpr guint kUnresponsivePollMs = 1000;
// The failure page is loaded as HTML without a base address, which WebKit shows as this one.
constexpr std::string_view kShellPageUri = "about:blank";

struct RecoveryState {
  WebKitWebView* view = nullptr;  // the state lives as the view's data, so never dangles
  std::weak_ptr<WebviewCore> core;
  std::string label;
  std::string product_name;
  std::string start_url;
  std::string app_uri;  // the last address of the application's own pages
  EngineRecovery policy;
  EngineFailure last_failure = EngineFailure::renderer_exited;
  guint unresponsive_poll = 0;
};

void log_failure(const RecoveryState& state, std::string_view kind, std::string_view reason) {
  // WebKitGTK does not report the web process's exit code.
  const std::string line = failure_log_line(state.label, kind, reason, std::nullopt);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void stop_polling(RecoveryState& state) {
  if (state.unresponsive_poll) g_source_remove(state.unresponsive_poll);
  state.unresponsive_poll = 0;
}

// Its termination is reported as by the API, which on_terminated leaves alone: the hang that
// led here was reported already.
void end_renderer(RecoveryState& state) {
  webkit_web_view_terminate_web_process(state.view);
}

void show_failure_page(RecoveryState& state) {
  auto core = state.core.lock();
  if (!core) return;
  const std::string html = render_recovery_page(
      {state.product_name, state.last_failure, std::string(failure_name(state.last_failure)),
       state.app_uri.empty() ? state.start_url : state.app_uri});
  std::fprintf(stderr, "tessary: web view %s: showing the engine failure page\n",
               state.label.c_str());
  std::fflush(stderr);
  // An opaque origin, never the application's: and the web view refuses every bridge request
  // while the page is shown (see WebviewCore::shell_page).
  core->shell_page_loading = true;
  webkit_web_view_load_html(state.view, html.c_str(), nullptr);
}

void carry_out(RecoveryState& state, RecoveryAction action) {
  switch (action) {
    case RecoveryAction::none:
      return;
    case RecoveryAction::end_renderer_and_reload:
      stop_polling(state);
      end_renderer(state);
      webkit_web_view_reload(state.view);
      return;
    case RecoveryAction::reload:
    case RecoveryAction::recreate:  // one engine per view here: a new web process is the rebuild
      stop_polling(state);
      webkit_web_view_reload(state.view);
      return;
    case RecoveryAction::show_failure_page:
      stop_polling(state);
      if (state.last_failure == EngineFailure::renderer_unresponsive) end_renderer(state);
      show_failure_page(state);
      return;
  }
}

bool view_alive(const RecoveryState& state) {
  auto core = state.core.lock();
  return core && core->view && core->requests;
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& state = *static_cast<RecoveryState*>(data);
  // Only this program ends a web process through the API, and only as a recovery step.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (!view_alive(state)) return;  // the view is being torn down with its window
  const char* words = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "exceeded memory limit";
  log_failure(state, failure_name(EngineFailure::renderer_exited), words);
  // The document is gone now, not when the reload commits: its calls, channels and listeners
  // (and any close request they held) end with it.
  if (auto core = state.core.lock()) core->requests->top_level_document_replaced();
  state.last_failure = EngineFailure::renderer_exited;
  carry_out(state,
            state.policy.on_failure(EngineFailure::renderer_exited, EngineRecovery::Clock::now()));
}

gboolean poll_unresponsive(gpointer data) {
  auto& state = *static_cast<RecoveryState*>(data);
  if (!view_alive(state)) {
    state.unresponsive_poll = 0;
    return G_SOURCE_REMOVE;
  }
  const RecoveryAction action =
      state.policy.on_failure(EngineFailure::renderer_unresponsive, EngineRecovery::Clock::now());
  if (action == RecoveryAction::none) return G_SOURCE_CONTINUE;
  state.unresponsive_poll = 0;
  state.last_failure = EngineFailure::renderer_unresponsive;
  carry_out(state, action);
  return G_SOURCE_REMOVE;
}

void on_responsive_changed(GObject*, GParamSpec*, gpointer data) {
  auto& state = *static_cast<RecoveryState*>(data);
  if (!view_alive(state)) return;
  if (webkit_web_view_get_is_web_process_responsive(state.view)) {
    stop_polling(state);
    state.policy.on_responsive();
    return;
  }
  if (state.unresponsive_poll) return;
  log_failure(state, failure_name(EngineFailure::renderer_unresponsive), "not responding");
  if (state.policy.on_failure(EngineFailure::renderer_unresponsive, EngineRecovery::Clock::now()) ==
      RecoveryAction::none) {
    state.unresponsive_poll = g_timeout_add(kUnresponsivePollMs, poll_unresponsive, &state);
  }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& state = *static_cast<RecoveryState*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto core = state.core.lock();
  if (!core) return;
  if (core->shell_page_loading) {
    core->shell_page_loading = false;
    // The failure page has no address of its own; any other commit came before it, and the
    // page never showed.
    const char* committed = webkit_web_view_get_uri(view);
    if (committed && std::string_view(committed) == kShellPageUri) {
      core->shell_page = true;
      return;
    }
  }
  if (core->shell_page) {
    // Something else replaced the failure page: Retry, or the application navigating.
    core->shell_page = false;
    state.policy.on_retry();
  }
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && *uri) state.app_uri = uri;
}

// A failure page whose own load failed never shows: the application's navigations are its own
// again. The load it replaced fails too, under its own address, and changes nothing.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*,
                        gpointer data) {
  auto& state = *static_cast<RecoveryState*>(data);
  auto core = state.core.lock();
  if (core && core->shell_page_loading && failing_uri &&
      std::string_view(failing_uri) == kShellPageUri) {
    core->shell_page_loading = false;
  }
  return FALSE;
}

void on_view_destroy(GtkWidget*, gpointer data) {
  auto& state = *static_cast<RecoveryState*>(data);
  // The window is closing: a failure from here on changes nothing.
  state.policy.on_shutdown();
  stop_polling(state);
}

void destroy_state(gpointer data) {
  auto* state = static_cast<RecoveryState*>(data);
  stop_polling(*state);
  delete state;
}

}  // namespace

void attach_engine_recovery(WebKitWebView* view, const std::shared_ptr<WebviewCore>& core,
                            std::string label, std::string product_name, std::string start_url) {
  auto* state = new RecoveryState;
  state->view = view;
  state->core = core;
  state->label = std::move(label);
  state->product_name = std::move(product_name);
  state->start_url = std::move(start_url);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), state);
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed),
                   state);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), state);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), state);
  g_object_set_data_full(G_OBJECT(view), kStateKey, state, destroy_state);
}

}  // namespace tessary::host::gtk
