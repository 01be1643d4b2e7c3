// A web resource request as the runtime hands it to the host: request, response, header
// collections, deferral and the event's arguments. Both runtime stand-ins build on these.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/windows/runtime_common/com_object.hpp"
#include "tests/windows/runtime_common/webview2_stubs.hpp"

namespace tessary::testing::runtime {

using namespace host::wv2;

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// A memory stream over a copy of `bytes`, at position 0.
IStream* make_stream(const std::string& bytes);
// The rest of `stream` from its current position.
std::string read_stream(IStream* stream);
// "Name: value" lines, CR LF or LF separated.
HeaderList parse_header_block(const std::wstring& block);

class HeaderIterator final : public Object<Stub<ICoreWebView2HttpHeadersCollectionIterator>,
                                           ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit HeaderIterator(HeaderList headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override;
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override;

 private:
  HeaderList headers_;
  std::size_t at_ = 0;
};

class RequestHeaders final
    : public Object<Stub<ICoreWebView2HttpRequestHeaders>, ICoreWebView2HttpRequestHeaders> {
 public:
  explicit RequestHeaders(std::shared_ptr<HeaderList> headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** it) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* has) override;
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** it) override;

 private:
  std::shared_ptr<HeaderList> headers_;
};

class ResponseHeaders final
    : public Object<Stub<ICoreWebView2HttpResponseHeaders>, ICoreWebView2HttpResponseHeaders> {
 public:
  explicit ResponseHeaders(std::shared_ptr<HeaderList> headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* has) override;
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** it) override;
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** it) override;

 private:
  std::shared_ptr<HeaderList> headers_;
};

class Request final
    : public Object<Stub<ICoreWebView2WebResourceRequest>, ICoreWebView2WebResourceRequest> {
 public:
  Request(std::wstring uri, std::wstring method, std::string body, HeaderList headers);
  // A body the caller made (held; may be null for none).
  Request(std::wstring uri, std::wstring method, IStream* content, HeaderList headers);
  ~Request() override;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override;
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override;

 private:
  std::wstring uri_, method_;
  IStream* content_ = nullptr;
  std::shared_ptr<HeaderList> headers_;
};

class Response final
    : public Object<Stub<ICoreWebView2WebResourceResponse>, ICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, std::wstring reason, HeaderList headers);
  ~Response() override;
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

  int status() const { return status_; }
  const std::wstring& reason() const { return reason_; }
  const HeaderList& headers() const { return *headers_; }
  std::string body() const { return content_ ? read_stream(content_) : std::string(); }

 private:
  IStream* content_ = nullptr;
  int status_;
  std::wstring reason_;
  std::shared_ptr<HeaderList> headers_;
};

// Completes once; the completion runs on the thread that calls Complete.
class Deferral : public Object<Stub<ICoreWebView2Deferral>, ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> done) : done_(std::move(done)) {}
  HRESULT STDMETHODCALLTYPE Complete() override;

 private:
  std::function<void()> done_;
};

// The arguments of one held request. `finish` gets the response the host set (or null) once
// the handlers have returned without a deferral, or when the deferral completes. `source_kind`
// is the request's source (a COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS flag).
class ResourceArgs : public Object<Stub<ICoreWebView2WebResourceRequestedEventArgs2>,
                                   ICoreWebView2WebResourceRequestedEventArgs,
                                   ICoreWebView2WebResourceRequestedEventArgs2> {
 public:
  ResourceArgs(Request* request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
               std::function<void(ICoreWebView2WebResourceResponse*)> finish,
               unsigned source_kind = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
  ~ResourceArgs() override;
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE
  get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;
  HRESULT STDMETHODCALLTYPE
  get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind) override;

  // After the handlers returned: answers now unless a deferral is outstanding.
  void handlers_returned();
  bool deferred() const { return deferred_; }

 protected:
  // The deferral GetDeferral hands out, completing with `done`.
  virtual Deferral* make_deferral(std::function<void()> done) {
    return new Deferral(std::move(done));
  }

 private:
  void finish();

  Request* request_;
  ICoreWebView2WebResourceResponse* response_ = nullptr;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  std::function<void(ICoreWebView2WebResourceResponse*)> finish_;
  unsigned source_kind_;
  bool deferred_ = false;
};

}  // namespace tessary::testing::runtime
