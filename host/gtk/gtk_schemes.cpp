// The shell's two schemes on a WebKit web context: "shell" serves the local origin from the
// asset table, "ipc" carries command calls.
#include <libsoup/soup.h>

#include <atomic>

#include "host/gtk/gtk_webview.hpp"
#include "host/gtk/main_thread.hpp"

namespace tessary::host::gtk {
namespace {

HttpHeaders request_headers(WebKitURISchemeRequest* request) {
  HttpHeaders headers;
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        h,
        [](const char* name, const char* value, gpointer out) {
          static_cast<HttpHeaders*>(out)->emplace_back(name, value);
        },
        &headers);
  }
  return headers;
}

// Reads from the request's body stream as far as the shell asks; a request without a body reads
// as empty.
bridge::StreamRead read_body(GInputStream* stream, std::uint8_t* buffer, std::size_t capacity) {
  if (!stream) return {};
  const gssize n = g_input_stream_read(stream, buffer, capacity, nullptr, nullptr);
  if (n < 0) return {0, false, true};
  return {static_cast<std::size_t>(n), false, false};
}

void finish(WebKitURISchemeRequest* request, HttpResponse response) {
  auto* owned = new Bytes(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  g_bytes_unref(bytes);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  if (const std::string* type = find_header(response.headers, "Content-Type")) {
    webkit_uri_scheme_response_set_content_type(reply, type->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
}

void finish_error(WebKitURISchemeRequest* request, int status, const std::string& text) {
  HttpResponse response;
  response.status = status;
  response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}};
  response.body.assign(text.begin(), text.end());
  finish(request, std::move(response));
}

// One pending ipc request. Finishing happens once, on the main thread; a responder dropped
// without answering still ends the request, so the page's fetch never hangs.
class PendingRequest {
 public:
  explicit PendingRequest(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~PendingRequest() {
    if (!done_.exchange(true)) {
      WebKitURISchemeRequest* request = request_;
      post_to_main([request] {
        finish_error(request, 500, "the call ended without a reply");
        g_object_unref(request);
      });
    } else {
      // The last reference goes on the main thread, where WebKit objects live.
      WebKitURISchemeRequest* request = request_;
      post_to_main([request] { g_object_unref(request); });
    }
  }
  void respond(HttpResponse response) {
    if (done_.exchange(true)) return;
    g_object_ref(request_);
    WebKitURISchemeRequest* request = request_;
    post_to_main([request, response = std::move(response)]() mutable {
      finish(request, std::move(response));
      g_object_unref(request);
    });
  }

 private:
  WebKitURISchemeRequest* request_;
  std::atomic<bool> done_{false};
};

void on_ipc(WebKitURISchemeRequest* request, gpointer) {
  auto core = GtkNativeWebview::core_of(webkit_uri_scheme_request_get_web_view(request));
  if (!core || !core->view || !core->requests) {
    finish_error(request, 500, "failed to acquire webview reference");
    return;
  }
  if (core->shell_page) {
    finish_error(request, 403, "the shell's own page has no bridge");
    return;
  }
  HttpRequest call;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  call.method = method ? method : "GET";
  call.url = webkit_uri_scheme_request_get_uri(request);
  call.headers = request_headers(request);
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  auto pending = std::make_shared<PendingRequest>(request);
  core->requests->ipc_request(
      std::move(call),
      [stream](std::uint8_t* buffer, std::size_t capacity) {
        return read_body(stream, buffer, capacity);
      },
      [pending](HttpResponse response) { pending->respond(std::move(response)); });
  if (stream) g_object_unref(stream);
}

void on_local(WebKitURISchemeRequest* request, gpointer) {
  auto core = GtkNativeWebview::core_of(webkit_uri_scheme_request_get_web_view(request));
  if (!core || !core->view || !core->requests) {
    finish_error(request, 500, "failed to acquire webview reference");
    return;
  }
  finish(request, core->requests->local_request(webkit_uri_scheme_request_get_uri(request)));
}

}  // namespace

void register_schemes(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, "shell", on_local, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", on_ipc, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"shell", "ipc"}) {
    // Secure, so https pages may call without mixed-content blocking; CORS-enabled, so pages of
    // any origin can read the replies the shell marks for them.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

}  // namespace tessary::host::gtk
