// The requests of a web view under the shell's own addresses: the filters that bring them to the
// shell, and their answers. None of them goes on to the network.
#include "host/win32/webview/webview_requests.hpp"

#include <shlwapi.h>

#include <optional>
#include <string>
#include <vector>

#include "host/shell_address.hpp"
#include "host/win32/policy/held_reply.hpp"
#include "host/win32/webview/webview.hpp"
#include "host/win32/webview/webview_check.hpp"
#include "host/win32/webview2/com_ptr.hpp"
#include "host/win32/webview2/text.hpp"
#include "host/win32/webview2/webview2_abi.hpp"

namespace tessary::host::win32 {

using namespace wv2;

namespace {

// Response header block: one "Name: value" per line. Line breaks inside a name or value would
// start a header of their own, so they are dropped.
std::wstring header_block(const HttpHeaders& headers) {
  std::string block;
  for (const auto& [name, value] : headers) {
    std::string line = name + ": " + value;
    std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
    block += line + "\r\n";
  }
  return widen(block);
}

std::string reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 500:
      return "Internal Server Error";
    default:
      // Some runtime versions refuse a response with an empty reason phrase.
      return "Unknown";
  }
}

// Reads from a request's content as far as the shell asks.
bridge::StreamRead read_content(IStream* stream, std::uint8_t* buffer, std::size_t capacity) {
  ULONG read = 0;
  const HRESULT result = stream->Read(buffer, static_cast<ULONG>(capacity), &read);
  return {read, result == S_FALSE, FAILED(result)};
}

// The size of the stream that holds a request's body, when the runtime's stream tells it.
std::optional<std::uint64_t> stream_size(IStream* stream) {
  STATSTG stat{};
  if (!stream || FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return std::nullopt;
  return stat.cbSize.QuadPart;
}

std::optional<std::uint64_t> content_size(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return std::nullopt;
  ComPtr<IStream> content;
  if (FAILED(request->get_Content(reinterpret_cast<IStream**>(content.put())))) return std::nullopt;
  return stream_size(content.get());
}

}  // namespace

AddedFilters add_shell_request_filters(ICoreWebView2* webview, std::string_view ipc_scheme) {
  webview->AddRef();
  const auto webview22 = ComPtr<ICoreWebView2>::adopt(webview).as<ICoreWebView2_22>();
  // The local origin's host on every port, under both schemes and after any user information,
  // so that no server on a loopback port can stand behind it. A filter's "*" matches any run of
  // characters, look-alike hosts included; the handler checks the parsed host and leaves those
  // to the network.
  for (const std::wstring& filter : shell_request_filters(ipc_scheme)) {
    const HRESULT result = webview22
                               ? webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                                     filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                                     COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)
                               : webview->AddWebResourceRequestedFilter(
                                     filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(result)) return {result, false};
  }
  return {S_OK, static_cast<bool>(webview22)};
}

RequestSource request_source(ICoreWebView2WebResourceRequestedEventArgs* args) {
  args->AddRef();
  const auto args2 = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::adopt(args)
                         .as<ICoreWebView2WebResourceRequestedEventArgs2>();
  if (!args2) return RequestSource::Document;
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kind =
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE;
  if (FAILED(args2->get_RequestedSourceKind(&kind))) return RequestSource::Worker;
  return request_source_of(kind);
}

void Win32Webview::attach_request_handlers() {
  EventRegistrationToken token{};
  const AddedFilters filters =
      add_shell_request_filters(webview_.get(), definition_.use_https_scheme ? "https" : "http");
  check(filters.result);
  sees_every_request_ = filters.every_source;
  check(webview_->add_WebResourceRequested(
      WebResourceRequested::make([this](
                                     ICoreWebView2*,
                                     ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        if (args) on_resource_request(args);
        return S_OK;
      }).get(),
      &token));
}

void Win32Webview::on_resource_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) {
    // Only the shell's addresses are filtered: an unreadable request stays in the process.
    answer_or_hold(args, status_response(400));
    return;
  }
  CoTaskString uri;
  request->get_Uri(uri.put());
  const std::string url = narrow(uri.get() ? uri.get() : L"");

  switch (shell_address_of(url)) {
    case ShellAddress::Network:
      return;  // a look-alike host that the coarse filter let through: no response, network
    case ShellAddress::LocalOrigin:
      answer_or_hold(args, requests_.local_request(url));
      return;
    case ShellAddress::Ipc:
      // The shell's failure page has no bridge, and a worker belongs to no window.
      if (recovery_.showing_failure_page() || !may_call_shell(request_source(args))) {
        answer_or_hold(args, status_response(403));
        return;
      }
      break;
  }

  HttpRequest call;
  call.url = url;
  CoTaskString method;
  request->get_Method(method.put());
  call.method = narrow(method.get() ? method.get() : L"");
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  if (SUCCEEDED(request->get_Headers(headers.put())) && headers) {
    ComPtr<ICoreWebView2HttpHeadersCollectionIterator> it;
    if (SUCCEEDED(headers->GetIterator(it.put())) && it) {
      BOOL has = FALSE;
      // A page cannot send an unbounded number of headers, but cap the walk all the same.
      for (int n = 0; n < 1024 && SUCCEEDED(it->get_HasCurrentHeader(&has)) && has; ++n) {
        CoTaskString name, value;
        if (SUCCEEDED(it->GetCurrentHeader(name.put(), value.put()))) {
          call.headers.emplace_back(narrow(name.get() ? name.get() : L""),
                                    narrow(value.get() ? value.get() : L""));
        }
        BOOL next = FALSE;
        if (FAILED(it->MoveNext(&next)) || !next) break;
      }
    }
  }
  ComPtr<IStream> content;
  if (FAILED(request->get_Content(reinterpret_cast<IStream**>(content.put())))) content.reset();
  const bool body_kept_back = !content && bridge::announces_body(call.headers);

  // The reply may come later and from any thread: hold the request open with a deferral and
  // complete it on this thread. The runtime's objects stay here; the reply carries an id.
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put())) || !deferral) {
    answer_or_hold(args, status_response(500));
    return;
  }
  args->AddRef();
  const std::uint64_t id = held_requests_.hold(
      {ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::adopt(args), std::move(deferral)},
      held_request_bytes(call.headers, stream_size(content.get()), 0));
  // The backend outlives every web view; this object may be gone when the reply comes.
  WebviewHost& backend = backend_;
  auto reply = std::make_shared<HeldReply>(
      [&backend](std::function<void()> task) { backend.post(std::move(task)); },
      [this, alive = std::weak_ptr<bool>(alive_), id](std::optional<HttpResponse> response) {
        // A closed web view completes nothing: its requests went with it.
        const auto live = alive.lock();
        if (!live || !*live) return;
        auto held = held_requests_.take(id);
        if (!held) return;
        // A dropped call (a wrong key, a document that is gone) gets no answer, and a request
        // completed or released without a response goes on to the network: it is kept, within
        // the table's bounds. So is one for which no response could be made.
        if (!response || !answer_request(held->request.args.get(), *response)) {
          release_kept(held_requests_.keep(std::move(*held)));
          return;
        }
        held->request.deferral->Complete();
      });
  // The shell reads the content only after the headers and the invoke key pass, and no further
  // than the body's limit.
  std::uint64_t read = 0;
  requests_.ipc_request(
      std::move(call),
      content ? bridge::BodyStream(
                    [stream = content.get(), &read](std::uint8_t* buffer, std::size_t capacity) {
                      const bridge::StreamRead part = read_content(stream, buffer, capacity);
                      read += part.count;
                      return part;
                    })
              : bridge::absent_body(body_kept_back),
      [reply = std::move(reply)](HttpResponse response) { reply->send(std::move(response)); });
  // The body is read while the shell handles the request, never later; the reply is posted.
  held_requests_.note_read(id, read);
}

void Win32Webview::answer_or_hold(ICoreWebView2WebResourceRequestedEventArgs* args,
                                  const HttpResponse& response) {
  if (answer_request(args, response)) return;
  // A request left without a response goes on to the network; one the shell cannot answer is
  // kept, deferred, within the table's bounds.
  ComPtr<ICoreWebView2Deferral> deferral;
  if (SUCCEEDED(args->GetDeferral(deferral.put())) && deferral) {
    args->AddRef();
    release_kept(held_requests_.keep(held_requests_.entry(
        {ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::adopt(args), std::move(deferral)},
        content_size(args).value_or(0))));
  }
}

void Win32Webview::release_kept(std::vector<HeldRequests::Entry> due) {
  for (HeldRequests::Entry& entry : due) {
    if (answer_request(entry.request.args.get(), status_response(kReleasedStatus))) {
      entry.request.deferral->Complete();
    } else {
      held_requests_.keep_unanswerable(std::move(entry));
    }
  }
}

bool Win32Webview::answer_request(ICoreWebView2WebResourceRequestedEventArgs* args,
                                  const HttpResponse& response) {
  IStream* stream = nullptr;
  if (!response.body.empty() && response.body.size() <= 0xFFFFFFFFu) {
    stream = SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size()));
  }
  ComPtr<ICoreWebView2WebResourceResponse> answer;
  bool answered = false;
  if (environment_ && SUCCEEDED(environment_->CreateWebResourceResponse(
                          stream, response.status, widen(reason_phrase(response.status)).c_str(),
                          header_block(response.headers).c_str(), answer.put()))) {
    answered = SUCCEEDED(args->put_Response(answer.get()));
  }
  if (stream) stream->Release();
  return answered;
}

}  // namespace tessary::host::win32
