/*
 * Hosts one WebKitGTK web view and connects it to the shell. The constructor builds the view from
 * a window definition, and a shared WebviewCore carries the raw pointers to view, window and
 * request handler that both signal handlers and the owner use. Signal handlers find the core
 * through core_of and hold it only while they run, so a view and its owner may end in either
 * order. Script messages, navigations and commits flow from WebKit to the request handler; eval
 * and apply carry work the other way. A null view or handler in the core means that side has gone,
 * so it is tested before use.
 */
#include "host/gtk/gtk_webview.hpp"

#include <libsoup/soup.h>
#include <sys/random.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "bridge/request_body.hpp"
#include "bridge/scripts.hpp"
#include "host/gtk/gtk_backend_impl.hpp"
#include "host/gtk/gtk_load_error.hpp"
#include "host/gtk/gtk_recovery.hpp"
#include "host/gtk/gtk_window.hpp"
#include "host/gtk/main_thread.hpp"

namespace tessary::host::gtk {
namespace {

// Under this key the view's object data holds a heap-allocated weak_ptr to the core, which core_of
// reads and the destructor clears.
constexpr const char* kCoreKey = "tessary-webview-core";
// The constructor uses this name twice, as the detail of the signal it connects and as the handler
// it registers; the two must agree or no message arrives.
constexpr const char* kMessageHandler = "shellIpc";
// The longest sending document's address a message may carry: an address longer than any the
// engine keeps for a document cannot be the sender's own.
constexpr std::size_t kMaxSenderAddress = 64 * 1024;

// A WebKit script message does not say which frame or document sent it, and any frame of any
// origin can post to the handler. So the top document's window.ipc (the web message script)
// prefixes each message with this web view's random token and the sending document's address.
// Messages without the token (child frames, which never see that script) are dropped, and so are
// those of a document that is no longer the committed one (a page posting while the view
// navigates away from it).
std::string random_token() {
  // 16 random bytes become a token of 32 hex characters. A short or failed read throws, so no web
  // view is ever built with a partly random token.
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    throw std::runtime_error("failed to create webview: no random source");
  }
  std::string token;
  for (unsigned char b : bytes) {
    // Two digits and the terminator. The zero padding keeps the token's length fixed: a byte of 10
    // is written as "0a".
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    token += hex;
  }
  return token;
}

// scheme://host:port of an address, empty when it has none.
std::string origin_of(const std::string& uri) {
  // An address that does not parse gives an empty string. One without a port gets -1 in that
  // place, so the result is meant for comparing with another result of this function, not for
  // loading.
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return {};
  std::string origin = std::string(g_uri_get_scheme(parsed)) + "://" +
                       (g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "") + ":" +
                       std::to_string(g_uri_get_port(parsed));
  g_uri_unref(parsed);
  return origin;
}

// Scripts are injected at document start, ahead of the page's own. With top_only set, child frames
// never receive the text, which is what keeps the message token out of them.
void add_script(WebKitUserContentManager* manager, const std::string& text, bool top_only) {
  WebKitUserScript* script = webkit_user_script_new(
      text.c_str(),
      top_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Splits a message into token, sender address, newline and call text, and passes on the last two
// only if the token matches and the sender has the origin of the committed document. Everything
// else is dropped without a reply. The data is a weak_ptr, so the content manager does not keep
// the core alive.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* weak = static_cast<std::weak_ptr<WebviewCore>*>(data);
  auto core = weak->lock();
  if (!core || !core->view || !core->requests || core->shell_page) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  // One conversion out of the engine's string; what is copied from it is bounded: the address,
  // and no more of the call text than the shell reads.
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return;
  gsize size = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const std::string_view message(text ? text : "", text ? size : 0);
  const std::string& token = core->message_token;
  // The search window is the token, the longest accepted address and one byte for the newline.
  // With a 32-byte token an address of 65536 bytes still fits; one byte more pushes the newline
  // out of the window and the message is dropped.
  const std::string_view address = message.substr(0, token.size() + kMaxSenderAddress + 1);
  const std::size_t newline = address.find('\n', token.size());
  // A message shorter than the token fails here too: the shortened prefix differs from the token,
  // and a search starting past the end finds nothing.
  if (message.substr(0, token.size()) != token || newline == std::string_view::npos) {
    g_bytes_unref(bytes);
    return;
  }
  // The sender and call are copied into strings because the views above point into the GBytes,
  // which is released before either is used.
  const std::string sender(message.substr(token.size(), newline - token.size()));
  // A call text past the shell's bound is refused as too large; one byte past it says so.
  const std::string call(message.substr(newline + 1, bridge::kMaxJsonBody + 1));
  g_bytes_unref(bytes);
  // Only origins are compared, not whole addresses, so a document whose path or fragment changed
  // after its commit can still send.
  if (sender.empty() || origin_of(sender) != origin_of(core->committed_uri)) return;
  core->requests->web_message(sender, call);
}

// Keeps committed_uri in step with the document on show, which on_script_message checks senders
// against. It is set before the handler is told of the replacement, so the core already names the
// new document by then.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (auto core = GtkNativeWebview::core_of(view)) {
    const char* uri = webkit_web_view_get_uri(view);
    core->committed_uri = uri ? uri : "";
    // Reported at commit, before the new document's own scripts can reach the shell; fragment
    // and history-state navigations do not commit.
    if (core->requests) core->requests->top_level_document_replaced();
  }
}

// Navigations go through the shell's navigation hook. WebKitGTK raises the same decision for
// the main frame and for child frames and does not say which, so child frames are asked too.
gboolean decide_navigation(WebKitWebView* view, WebKitPolicyDecision* decision) {
  auto core = GtkNativeWebview::core_of(view);
  if (!core || !core->requests) return FALSE;
  // The shell's own failure page is no navigation of the application's.
  if (core->shell_page_loading) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // The handler's true lets the navigation go on: FALSE leaves the decision to WebKit, whose
  // default is to proceed. A refusal must both ignore the decision and return TRUE, or WebKit
  // would apply that default. A missing address is asked about as an empty string.
  if (core->requests->navigation_starting(uri ? uri : "")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Responses the view cannot show, or that the server marks as attachments, are downloaded.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return decide_navigation(view, decision);
  }
  // New-window decisions also leave here with WebKit's default; on_create is where they end.
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  // Frames and subresources keep WebKit's default, so only a response meant to become the
  // top-level document can turn into a download.
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  bool attachment = false;
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    char* disposition = nullptr;
    // The disposition type is compared without regard to case. It stays null when the header is
    // absent or cannot be parsed, which counts as no attachment, and g_free accepts that null.
    attachment = soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
                 disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
  }
  if (attachment || !webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // new-window requests open nothing
}

void on_close(WebKitWebView* view, gpointer) {
  // Leave the signal before the shell tears the view down.
  std::weak_ptr<WebviewCore> weak = GtkNativeWebview::core_of(view);
  // The task holds the core weakly and tests it again, since the view may be destroyed between the
  // signal and the task.
  post_to_main([weak] {
    if (auto core = weak.lock(); core && core->view && core->requests)
      core->requests->close_requested();
  });
}

gboolean on_enter_fullscreen(WebKitWebView* view, gpointer) {
  // The window follows the page into fullscreen; returning FALSE lets WebKit carry on with its own
  // part as well. on_leave_fullscreen mirrors this.
  if (auto core = GtkNativeWebview::core_of(view); core && core->window)
    core->window->set_fullscreen(true);
  return FALSE;
}

gboolean on_leave_fullscreen(WebKitWebView* view, gpointer) {
  if (auto core = GtkNativeWebview::core_of(view); core && core->window)
    core->window->set_fullscreen(false);
  return FALSE;
}

// Handles the developer tools and zoom shortcuts before the page sees them. TRUE consumes the key;
// FALSE passes it on to the web view, so keys that match nothing must reach a FALSE.
gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  auto core = GtkNativeWebview::core_of(view);
  if (!core) return FALSE;
  const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  const bool ctrl = mods == GDK_CONTROL_MASK;
  const bool ctrl_shift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  const guint key = gdk_keyval_to_lower(event->keyval);
  if (core->devtools && (event->keyval == GDK_KEY_F12 || (ctrl_shift && key == GDK_KEY_i))) {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    if (webkit_web_inspector_get_web_view(inspector)) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
    return TRUE;
  }
  // Shift is accepted along with Ctrl because many keyboard layouts need it to type a plus sign.
  if (core->zoom_keys && (ctrl || ctrl_shift)) {
    double zoom = webkit_web_view_get_zoom_level(view);
    if (key == GDK_KEY_plus || key == GDK_KEY_equal || key == GDK_KEY_KP_Add) {
      // Each step is a factor of 1.1, held between 0.25 and 5. From 4.8 the next step would be
      // 5.28 and becomes 5.0; from 0.26 the step down would be about 0.236 and becomes 0.25.
      zoom = std::min(zoom * 1.1, 5.0);
    } else if (key == GDK_KEY_minus || key == GDK_KEY_KP_Subtract) {
      zoom = std::max(zoom / 1.1, 0.25);
    } else if (key == GDK_KEY_0 || key == GDK_KEY_KP_0) {
      zoom = 1.0;
    } else {
      return FALSE;
    }
    webkit_web_view_set_zoom_level(view, zoom);
    return TRUE;
  }
  return FALSE;
}

// With zoom control off, neither Ctrl+wheel nor a touchpad pinch may scale the page.
gboolean on_event(GtkWidget* widget, GdkEvent* event, gpointer) {
  auto core = GtkNativeWebview::core_of(WEBKIT_WEB_VIEW(widget));
  if (!core || core->zoom_keys) return FALSE;
  if (event->type == GDK_TOUCHPAD_PINCH) return TRUE;
  return FALSE;
}

// Ctrl with the wheel zooms by the same step and limits as the keys in on_key. Without Ctrl, or
// with zoom control off, the event goes on to the page as ordinary scrolling.
gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer) {
  auto core = GtkNativeWebview::core_of(WEBKIT_WEB_VIEW(widget));
  if (!core || !core->zoom_keys || !(event->state & GDK_CONTROL_MASK)) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  double zoom = webkit_web_view_get_zoom_level(view);
  // Wheel clicks and smooth deltas are brought to one sign convention, negative meaning up. Only
  // the sign of dy counts, so a large delta still makes one step, and a purely horizontal event
  // leaves the zoom as it was.
  double dx = 0, dy = 0;
  if (event->direction == GDK_SCROLL_UP) dy = -1;
  if (event->direction == GDK_SCROLL_DOWN) dy = 1;
  if (event->direction == GDK_SCROLL_SMOOTH)
    gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
  if (dy < 0) zoom = std::min(zoom * 1.1, 5.0);
  if (dy > 0) zoom = std::max(zoom / 1.1, 0.25);
  webkit_web_view_set_zoom_level(view, zoom);
  return TRUE;
}

// Covers a view destroyed ahead of its GtkNativeWebview, for example along with the window.
// Clearing the pointer turns later calls such as url() or a queued eval into no-ops and tells the
// destructor there is nothing left to destroy.
void on_view_destroyed(GtkWidget* widget, gpointer) {
  if (auto core = GtkNativeWebview::core_of(WEBKIT_WEB_VIEW(widget))) {
    if (core->drag_leave_source) g_source_remove(core->drag_leave_source);
    core->drag_leave_source = 0;
    core->view = nullptr;
  }
}

// Channels are scaled from 0..255 to 0..1, so 51 becomes 0.2. An alpha of 128 gives 1.0; only 0
// gives 0.0.
GdkRGBA to_rgba(const Color& c) {
  // A colour is shown opaque unless it asks for full transparency.
  return {c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a == 0 ? 0.0 : 1.0};
}

void set_proxy(WebKitWebContext* context, const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("socks5://", 0) != 0) {
    throw std::runtime_error("Invalid proxy url");
  }
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(url.c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(
      webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
      settings);
  webkit_network_proxy_settings_free(settings);
}

// backgroundThrottling. WebKitGTK has no call that suspends a page, and no switch line: what it
// offers are two engine features, both on by default, that slow a hidden page's timers and stop
// its CSS animations. "disabled" turns them off; "suspend" and "throttle" keep the engine's own
// behaviour for hidden pages, which is throttling.
void apply_background_throttling(WebKitSettings* settings,
                                 std::optional<BackgroundThrottling> throttling) {
  // An absent setting also compares unequal to Disabled and leaves here, keeping the engine's
  // defaults.
  if (throttling != BackgroundThrottling::Disabled) return;
#if WEBKIT_CHECK_VERSION(2, 42, 0)
  // The feature list is available from WebKitGTK 2.42; older builds compile the other branch,
  // where the setting has no effect. Features are matched by identifier, so one the running engine
  // does not list is simply passed over.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "HiddenPageDOMTimerThrottling" || id == "HiddenPageCSSAnimationSuspension") {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
#else
  (void)settings;
#endif
}

}  // namespace

// Returns null for a null view, for a view whose link was never set or has been cleared, and for a
// core that has ended. The returned shared_ptr keeps the core alive for the length of the caller's
// handler, but not the view or window its raw pointers name.
std::shared_ptr<WebviewCore> GtkNativeWebview::core_of(WebKitWebView* view) {
  if (!view) return nullptr;
  auto* weak =
      static_cast<std::weak_ptr<WebviewCore>*>(g_object_get_data(G_OBJECT(view), kCoreKey));
  return weak ? weak->lock() : nullptr;
}

// The order matters: scripts and the message handler go into the content manager before the view
// exists, the core is filled and linked before signals are connected, and loading comes last, so
// the first document already meets all of them. Missing definitions or windows throw before any
// WebKit object is made here.
GtkNativeWebview::GtkNativeWebview(GtkBackend& backend, GtkNativeWindow& window,
                                   const WebviewSetup& setup, WebviewRequests& requests)
    : core_(std::make_shared<WebviewCore>()) {
  if (!setup.definition) throw std::runtime_error("failed to create webview: no window definition");
  const WindowDefinition& d = *setup.definition;
  GtkWindow* gtk_window = window.gtk_window();
  if (!gtk_window) throw std::runtime_error("failed to create webview: the window is gone");

  WebKitWebContext* context = backend.web_context(d);
  if (d.proxy_url) set_proxy(context, *d.proxy_url);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  core_->message_token = random_token();
  // This script goes in ahead of the setup's own scripts and for the top frame only, since it
  // carries the token.
  add_script(manager, bridge::web_message_script(backend.forms(), core_->message_token), true);
  for (const auto& script : setup.scripts) add_script(manager, script.text, script.main_frame_only);
  // The signal is connected before the handler is registered, so no message can arrive unheard.
  // The closure owns its weak_ptr and deletes it when the signal is disconnected or the manager
  // ends.
  g_signal_connect_data(
      manager, (std::string("script-message-received::") + kMessageHandler).c_str(),
      G_CALLBACK(on_script_message), new std::weak_ptr<WebviewCore>(core_),
      [](gpointer p, GClosure*) { delete static_cast<std::weak_ptr<WebviewCore>*>(p); },
      GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler(manager, kMessageHandler);

  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  WebKitSettings* settings = webkit_settings_new();
  // Developer tools are on unless the definition says otherwise. The same value goes into the
  // core, where on_key and toggle_devtools check it.
  const bool devtools = d.devtools.value_or(true);
  webkit_settings_set_enable_developer_extras(settings, devtools);
  webkit_settings_set_enable_javascript(settings, !d.javascript_disabled);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_fullscreen(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  if (d.user_agent) webkit_settings_set_user_agent(settings, d.user_agent->c_str());
  apply_background_throttling(settings, d.background_throttling);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, "settings", settings,
                                            "website-policies", policies, nullptr));
  // The view holds its own references to these three, so the ones from their creation are given up
  // here.
  g_object_unref(manager);
  g_object_unref(settings);
  g_object_unref(policies);

  core_->view = view;
  core_->requests = &requests;
  core_->window = &window;
  core_->devtools = devtools;
  core_->zoom_keys = d.zoom_hotkeys_enabled;
  core_->drop_files = d.drag_drop_enabled;
  // The handlers connected below receive no data of their own and reach the core only through this
  // link. The view owns the weak_ptr and deletes it when the entry is replaced or the view is
  // finalized.
  g_object_set_data_full(G_OBJECT(view), kCoreKey, new std::weak_ptr<WebviewCore>(core_),
                         [](gpointer p) { delete static_cast<std::weak_ptr<WebviewCore>*>(p); });

  // Transparency wins over a background colour when both are given.
  if (d.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  } else if (d.background_color) {
    const GdkRGBA colour = to_rgba(*d.background_color);
    webkit_web_view_set_background_color(view, &colour);
  }

  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), nullptr);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(view, "event", G_CALLBACK(on_event), nullptr);
  g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), nullptr);
  if (d.drag_drop_enabled) attach_file_drops(view, core_);
  attach_load_error_page(view, backend.app_info().product_name, backend.forms().local_origin);
  attach_engine_recovery(view, core_, setup.label, backend.app_info().product_name,
                         setup.start_url);

  // The view enters the window before it loads or takes the focus; a widget outside a window has
  // no focus to take.
  window.set_content(GTK_WIDGET(view));
  // An empty start address or about:blank starts no load, so the view keeps its initial empty
  // document and no commit is reported for it here.
  if (setup.start_url != "about:blank" && !setup.start_url.empty()) {
    webkit_web_view_load_uri(view, setup.start_url.c_str());
  }
  if (d.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
}

// The core is emptied and the link removed before the widget is destroyed, because destruction
// raises signals: their handlers then find no core through core_of and cannot call a request
// handler that is itself going away. If the view went first, only the pointers at the end remain
// to be cleared; they matter because others may still hold the core.
GtkNativeWebview::~GtkNativeWebview() {
  if (WebKitWebView* view = core_->view) {
    core_->view = nullptr;
    core_->requests = nullptr;
    g_object_set_data(G_OBJECT(view), kCoreKey, nullptr);
    gtk_widget_destroy(GTK_WIDGET(view));
  }
  core_->requests = nullptr;
  core_->window = nullptr;
}

// The script is handed to the main thread and holds the core only weakly, so it is dropped if the
// view has gone by the time it runs. Its result and any script error are not reported back.
void GtkNativeWebview::eval(std::string script) {
  std::weak_ptr<WebviewCore> weak = core_;
  post_to_main([weak, script = std::move(script)] {
    auto core = weak.lock();
    if (!core || !core->view) return;
    // The length is passed explicitly, so a zero byte inside the script does not cut it short.
    webkit_web_view_evaluate_javascript(core->view, script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

void GtkNativeWebview::toggle_devtools() {
  if (!core_->view) return;
  if (!core_->devtools) {
    throw std::runtime_error("the developer tools are switched off for this web view");
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(core_->view);
  // WebKit gives the inspector a web view only while it is open, so this serves as the open test.
  // With the tools switched off this method throws, where the shortcut in on_key just lets the key
  // through.
  if (webkit_web_inspector_get_web_view(inspector)) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

// Runs one named command on the view. Without a view every command is a silent no-op, and so is an
// unknown name; a bad zoom factor, disabled developer tools or a missing window throw instead.
void GtkNativeWebview::apply(std::string_view command, const Json& value) {
  WebKitWebView* view = core_->view;
  if (!view) return;
  if (command == "internal_toggle_devtools") {
    toggle_devtools();
  } else if (command == "set_webview_zoom") {
    // WebKit takes any positive factor; the module has already refused the others.
    if (!value.is_number() || !(value.get<double>() > 0) || !std::isfinite(value.get<double>())) {
      throw std::invalid_argument("a zoom factor is a number greater than 0");
    }
    webkit_web_view_set_zoom_level(view, value.get<double>());
  } else if (command == "print") {
    WebKitPrintOperation* print = webkit_print_operation_new(view);
    webkit_print_operation_run_dialog(print, core_->window ? core_->window->gtk_window() : nullptr);
    g_object_unref(print);
  } else if (command == "edit") {
    // The editing items of a menu ("copy", "select_all", ...), as the page's own keys would do.
    const char* name = nullptr;
    if (value == "copy") name = WEBKIT_EDITING_COMMAND_COPY;
    if (value == "cut") name = WEBKIT_EDITING_COMMAND_CUT;
    if (value == "paste") name = WEBKIT_EDITING_COMMAND_PASTE;
    if (value == "undo") name = WEBKIT_EDITING_COMMAND_UNDO;
    if (value == "redo") name = WEBKIT_EDITING_COMMAND_REDO;
    if (value == "select_all") name = WEBKIT_EDITING_COMMAND_SELECT_ALL;
    // An unrecognised editing name leaves this null and does nothing.
    if (name) webkit_web_view_execute_editing_command(view, name);
  } else if (command == "set_webview_focus") {
    gtk_widget_grab_focus(GTK_WIDGET(view));
  } else if (command == "webview_hide") {
    gtk_widget_hide(GTK_WIDGET(view));
  } else if (command == "webview_show") {
    gtk_widget_show(GTK_WIDGET(view));
  } else if (command == "set_webview_background_color") {
    if (value.is_array() && value.size() >= 3) {
      // Missing entries and anything but a non-negative integer read as 255, and larger numbers
      // are capped. For example [10, 20, 300] gives 10, 20, 255 and, with no fourth entry, an
      // opaque alpha.
      const auto part = [&](std::size_t i) -> std::uint8_t {
        return i < value.size() && value[i].is_number_unsigned()
                   ? static_cast<std::uint8_t>(std::min<unsigned>(value[i].get<unsigned>(), 255u))
                   : 255;
      };
      const GdkRGBA colour = to_rgba({part(0), part(1), part(2), part(3)});
      webkit_web_view_set_background_color(view, &colour);
    }
  } else if (command == "set_webview_size" || command == "set_webview_position" ||
             command == "set_webview_auto_resize") {
    if (!core_->window) throw std::runtime_error("the web view has no window");
    if (command == "set_webview_size") {
      core_->window->resize_content(value);
    } else if (command == "set_webview_position") {
      core_->window->move_content(value);
    } else {
      // Anything other than a JSON true, null included, turns filling off.
      core_->window->set_content_fills(value.is_boolean() && value.get<bool>());
    }
  } else if (command == "clear_all_browsing_data") {
    WebKitWebsiteDataManager* data =
        webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view));
    // A time span of 0 clears data of any age. The clearing runs asynchronously with no callback,
    // and it covers the whole data manager, so other views on the same context lose their data
    // too.
    webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr, nullptr);
  }
}

// GTK allocates in logical pixels and callers get physical ones: an x of 10 at scale 2 is returned
// as 20.
PhysicalPosition GtkNativeWebview::position() const {
  if (!core_->view) return {};
  GtkAllocation a{};
  gtk_widget_get_allocation(GTK_WIDGET(core_->view), &a);
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(core_->view));
  return {a.x * s, a.y * s};
}

PhysicalSize GtkNativeWebview::size() const {
  if (!core_->view) return {};
  GtkAllocation a{};
  gtk_widget_get_allocation(GTK_WIDGET(core_->view), &a);
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(core_->view));
  // Negative sizes are raised to 0 first, since converting them to unsigned would give huge
  // values.
  return {static_cast<std::uint32_t>(std::max(a.width, 0) * s),
          static_cast<std::uint32_t>(std::max(a.height, 0) * s)};
}

// WebKit's current address can already be that of a navigation still under way, which is why
// message checks use committed_uri instead.
std::string GtkNativeWebview::url() const {
  if (!core_->view) return {};
  const char* uri = webkit_web_view_get_uri(core_->view);
  return uri ? uri : "";
}

}  // namespace tessary::host::gtk
