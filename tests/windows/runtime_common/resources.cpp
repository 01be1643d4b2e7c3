/*
 * Models one web request and its answer as COM objects for the test runtimes. A Request goes into
 * a ResourceArgs, the host's handlers read it and put a response there, and finish passes that
 * response back to whoever raised the request. This happens at most once, from handlers_returned
 * or from a completed deferral. Request and Response keep their headers in a shared list, so the
 * header collections they hand out edit the same data, while iterators walk a copy. Strings and
 * interfaces handed out belong to the caller, who frees or releases them.
 */
#include "tests/windows/runtime_common/resources.hpp"

#include <shlwapi.h>

#include <algorithm>
#include <cwctype>

namespace tessary::testing::runtime {

namespace {

// A body larger than this is cut: the host's own limit on what it reads is lower.
constexpr std::size_t kMaxBody = 512u * 1024 * 1024;

// Ignores case, so "content-type" matches "Content-Type". The length check keeps the loop inside
// both strings. A null name matches no header; the lookups and RemoveHeader rely on that instead
// of testing for null.
bool same_name(const std::wstring& a, const wchar_t* b) {
  if (!b) return false;
  const std::size_t n = wcslen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

HRESULT header_value(const HeaderList& headers, LPCWSTR name, LPWSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  // Repeated headers read as one, joined the way HTTP allows.
  std::wstring joined;
  // Kept apart from the joined text because a header with an empty value is still present: it
  // answers S_OK with an empty string, not ERROR_NOT_FOUND.
  bool found = false;
  for (const auto& [n, v] : headers) {
    if (!same_name(n, name)) continue;
    // Two headers "Accept: a" and "Accept: b" read as "a, b", in list order.
    if (found) joined += L", ";
    joined += v;
    found = true;
  }
  if (!found) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  *value = co_copy(joined);
  return S_OK;
}

HeaderList named(const HeaderList& headers, LPCWSTR name) {
  HeaderList out;
  for (const auto& h : headers) {
    if (same_name(h.first, name)) out.push_back(h);
  }
  return out;
}

}  // namespace

IStream* make_stream(const std::string& bytes) {
  return SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<UINT>(std::min<std::size_t>(bytes.size(), 0xFFFFFFFFu)));
}

// Reading moves the stream's position, so a second call on the same stream returns only what is
// left, usually nothing.
std::string read_stream(IStream* stream) {
  std::string out;
  if (!stream) return out;
  char chunk[65536];
  // Checked before each read, so short reads can take the result past the limit by less than one
  // chunk.
  while (out.size() < kMaxBody) {
    ULONG read = 0;
    const HRESULT result = stream->Read(chunk, sizeof chunk, &read);
    // The end of a stream may come with a success code, so a read of zero bytes has to end the
    // loop too. A failed read keeps what was collected before it.
    if (FAILED(result) || read == 0) break;
    out.append(chunk, read);
  }
  return out;
}

// For "A: 1\r\nB:2" the first line ends at index 5, loses its CR and gives A with "1"; the second
// has no LF, runs to the end of the block and gives B with "2".
HeaderList parse_header_block(const std::wstring& block) {
  HeaderList out;
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t end = block.find(L'\n', start);
    if (end == std::wstring::npos) end = block.size();
    std::wstring line = block.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    // Splits at the first colon only, so a URL in a value keeps its own colons. Lines without a
    // name before a colon are dropped, blank lines among them, and parsing goes on after them.
    if (const auto colon = line.find(L':'); colon != std::wstring::npos && colon > 0) {
      std::size_t value = colon + 1;
      while (value < line.size() && (line[value] == L' ' || line[value] == L'\t')) ++value;
      out.emplace_back(line.substr(0, colon), line.substr(value));
    }
    start = end + 1;
  }
  return out;
}

// --- Header collections ---------------------------------------------------------------------

HRESULT HeaderIterator::GetCurrentHeader(LPWSTR* name, LPWSTR* value) {
  if (!name || !value) return E_POINTER;
  if (at_ >= headers_.size()) return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
  *name = co_copy(headers_[at_].first);
  *value = co_copy(headers_[at_].second);
  return S_OK;
}
HRESULT HeaderIterator::get_HasCurrentHeader(BOOL* has) {
  if (!has) return E_POINTER;
  *has = at_ < headers_.size();
  return S_OK;
}
HRESULT HeaderIterator::MoveNext(BOOL* has) {
  if (!has) return E_POINTER;
  // Stops at the size of the list, so further calls past the end keep answering false without
  // moving.
  if (at_ < headers_.size()) ++at_;
  *has = at_ < headers_.size();
  return S_OK;
}

HRESULT RequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  return header_value(*headers_, name, value);
}
// A name that is not there gives an empty iterator and S_OK, unlike GetHeader, which fails with
// ERROR_NOT_FOUND.
HRESULT RequestHeaders::GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** it) {
  if (!it) return E_POINTER;
  *it = new HeaderIterator(named(*headers_, name));
  return S_OK;
}
HRESULT RequestHeaders::Contains(LPCWSTR name, BOOL* has) {
  if (!has) return E_POINTER;
  *has = !named(*headers_, name).empty();
  return S_OK;
}
HRESULT RequestHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
  if (!name) return E_INVALIDARG;
  // Drops every header of that name first, so exactly one remains. It moves to the end of the list
  // and takes the new spelling.
  RemoveHeader(name);
  headers_->emplace_back(name, value ? value : L"");
  return S_OK;
}
HRESULT RequestHeaders::RemoveHeader(LPCWSTR name) {
  // Succeeds even when nothing matched.
  std::erase_if(*headers_, [name](const auto& h) { return same_name(h.first, name); });
  return S_OK;
}
HRESULT RequestHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** it) {
  if (!it) return E_POINTER;
  *it = new HeaderIterator(*headers_);
  return S_OK;
}

HRESULT ResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
  if (!name) return E_INVALIDARG;
  // Keeps existing headers of the same name, so a response can carry several, such as Set-Cookie.
  // GetHeader then joins them.
  headers_->emplace_back(name, value ? value : L"");
  return S_OK;
}
HRESULT ResponseHeaders::Contains(LPCWSTR name, BOOL* has) {
  if (!has) return E_POINTER;
  *has = !named(*headers_, name).empty();
  return S_OK;
}
HRESULT ResponseHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  return header_value(*headers_, name, value);
}
HRESULT ResponseHeaders::GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** it) {
  if (!it) return E_POINTER;
  *it = new HeaderIterator(named(*headers_, name));
  return S_OK;
}
HRESULT ResponseHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** it) {
  if (!it) return E_POINTER;
  *it = new HeaderIterator(*headers_);
  return S_OK;
}

// --- Request and response -------------------------------------------------------------------

Request::Request(std::wstring uri, std::wstring method, std::string body, HeaderList headers)
    : uri_(std::move(uri)),
      method_(std::move(method)),
      content_(body.empty() ? nullptr : make_stream(body)),
      headers_(std::make_shared<HeaderList>(std::move(headers))) {}
// Shares the caller's stream and takes a reference of its own; the caller still releases theirs.
Request::Request(std::wstring uri, std::wstring method, IStream* content, HeaderList headers)
    : uri_(std::move(uri)),
      method_(std::move(method)),
      content_(held(content)),
      headers_(std::make_shared<HeaderList>(std::move(headers))) {}
Request::~Request() {
  if (content_) content_->Release();
}
HRESULT Request::get_Uri(LPWSTR* uri) {
  if (!uri) return E_POINTER;
  *uri = co_copy(uri_);
  return S_OK;
}
HRESULT Request::put_Uri(LPCWSTR uri) {
  uri_ = uri ? uri : L"";
  return S_OK;
}
HRESULT Request::get_Method(LPWSTR* method) {
  if (!method) return E_POINTER;
  *method = co_copy(method_);
  return S_OK;
}
HRESULT Request::put_Method(LPCWSTR method) {
  method_ = method ? method : L"";
  return S_OK;
}
// Hands out the stream itself, not a copy, so all holders share one read position. A request
// without a body answers S_OK with null.
HRESULT Request::get_Content(IStream** content) {
  if (!content) return E_POINTER;
  *content = held(content_);
  return S_OK;
}
HRESULT Request::put_Content(IStream* content) {
  if (content_) content_->Release();
  content_ = held(content);
  return S_OK;
}
// Each call makes a new collection over the same shared list: a header set through one shows in
// the others, and the list outlives the request while a collection is held.
HRESULT Request::get_Headers(ICoreWebView2HttpRequestHeaders** headers) {
  if (!headers) return E_POINTER;
  *headers = new RequestHeaders(headers_);
  return S_OK;
}

Response::Response(IStream* content, int status, std::wstring reason, HeaderList headers)
    : content_(held(content)),
      status_(status),
      reason_(std::move(reason)),
      headers_(std::make_shared<HeaderList>(std::move(headers))) {}
Response::~Response() {
  if (content_) content_->Release();
}
HRESULT Response::get_Content(IStream** content) {
  if (!content) return E_POINTER;
  *content = held(content_);
  return S_OK;
}
HRESULT Response::put_Content(IStream* content) {
  if (content_) content_->Release();
  content_ = held(content);
  return S_OK;
}
HRESULT Response::get_Headers(ICoreWebView2HttpResponseHeaders** headers) {
  if (!headers) return E_POINTER;
  *headers = new ResponseHeaders(headers_);
  return S_OK;
}
HRESULT Response::get_StatusCode(int* status) {
  if (!status) return E_POINTER;
  *status = status_;
  return S_OK;
}
HRESULT Response::put_StatusCode(int status) {
  status_ = status;
  return S_OK;
}
HRESULT Response::get_ReasonPhrase(LPWSTR* reason) {
  if (!reason) return E_POINTER;
  *reason = co_copy(reason_);
  return S_OK;
}
HRESULT Response::put_ReasonPhrase(LPCWSTR reason) {
  reason_ = reason ? reason : L"";
  return S_OK;
}

// --- Deferral and arguments -----------------------------------------------------------------

HRESULT Deferral::Complete() {
  // An empty done_ means the deferral was completed before.
  if (!done_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // Clears done_ before running it, so a Complete called from inside the completion fails instead
  // of running it twice.
  std::exchange(done_, nullptr)();
  return S_OK;
}

// Takes over the caller's reference to the request: there is no AddRef here, yet the destructor
// releases it.
ResourceArgs::ResourceArgs(Request* request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                           std::function<void(ICoreWebView2WebResourceResponse*)> finish,
                           unsigned source_kind)
    : request_(request), context_(context), finish_(std::move(finish)), source_kind_(source_kind) {}
ResourceArgs::~ResourceArgs() {
  request_->Release();
  if (response_) response_->Release();
}
HRESULT ResourceArgs::get_RequestedSourceKind(
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind) {
  return answer(kind, source_kind_);
}
HRESULT ResourceArgs::get_Request(ICoreWebView2WebResourceRequest** request) {
  if (!request) return E_POINTER;
  *request = held(static_cast<ICoreWebView2WebResourceRequest*>(request_));
  return S_OK;
}
HRESULT ResourceArgs::get_Response(ICoreWebView2WebResourceResponse** response) {
  if (!response) return E_POINTER;
  *response = held(response_);
  return S_OK;
}
// Only stores the response; it reaches the host's answer in finish. Until then a later call
// replaces it, and null takes it back.
HRESULT ResourceArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
  if (response_) response_->Release();
  response_ = held(response);
  return S_OK;
}
HRESULT ResourceArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  if (!deferral) return E_POINTER;
  // Stays set even after completion, so handlers_returned leaves the answer to the deferral for
  // good.
  deferred_ = true;
  // Keeps the arguments alive after the handlers return. Completing the deferral drops this
  // reference, so each deferral has to be completed.
  AddRef();
  *deferral = make_deferral([this] {
    // Must come before Release, which may delete this object and the response with it.
    finish();
    Release();
  });
  return S_OK;
}
HRESULT ResourceArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  if (!context) return E_POINTER;
  *context = context_;
  return S_OK;
}
void ResourceArgs::handlers_returned() {
  if (!deferred_) finish();
}
void ResourceArgs::finish() {
  // Emptied before the call, so a second deferral's completion answers nothing more. The response
  // is lent for the length of the call; a callback that keeps it needs its own reference.
  if (finish_) std::exchange(finish_, nullptr)(response_);
}

}  // namespace tessary::testing::runtime
