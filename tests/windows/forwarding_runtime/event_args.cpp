#include "tests/windows/forwarding_runtime/event_args.hpp"

#include <nlohmann/json.hpp>

namespace tessary::testing::forwarding {

using runtime::co_copy;
using runtime::held;
using runtime::narrow;
using runtime::widen;

namespace {

HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = co_copy(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT bool_out(bool value, BOOL* out) {
  if (!out) return E_POINTER;
  *out = value ? TRUE : FALSE;
  return S_OK;
}

}  // namespace

HRESULT MessageArgs::get_Source(LPWSTR* value) {
  return copy_out(source_, value);
}
HRESULT MessageArgs::get_WebMessageAsJson(LPWSTR* value) {
  return copy_out(json_, value);
}
HRESULT MessageArgs::TryGetWebMessageAsString(LPWSTR* value) {
  if (!value) return E_POINTER;
  if (!text_) {
    *value = nullptr;
    return E_INVALIDARG;  // the page posted something other than a string
  }
  return copy_out(*text_, value);
}

HRESULT NavigationArgs::get_Uri(LPWSTR* uri) {
  return copy_out(uri_, uri);
}
HRESULT NavigationArgs::get_IsUserInitiated(BOOL* value) {
  return bool_out(user_initiated_, value);
}
HRESULT NavigationArgs::get_IsRedirected(BOOL* value) {
  return bool_out(redirected_, value);
}
HRESULT NavigationArgs::get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) {
  if (!headers) return E_POINTER;
  *headers = new RequestHeaders(std::make_shared<HeaderList>());
  return S_OK;
}
HRESULT NavigationArgs::get_Cancel(BOOL* cancel) {
  return bool_out(cancel_, cancel);
}
HRESULT NavigationArgs::put_Cancel(BOOL cancel) {
  cancel_ = cancel != FALSE;
  return S_OK;
}
HRESULT NavigationArgs::get_NavigationId(UINT64* id) {
  if (!id) return E_POINTER;
  *id = navigation_id_;
  return S_OK;
}

NewWindowArgs::NewWindowArgs(std::wstring uri, bool user_initiated,
                             std::function<void(NewWindowArgs&)> answer)
    : Answer([this, answer = std::move(answer)] { answer(*this); }),
      uri_(std::move(uri)),
      user_initiated_(user_initiated) {}
NewWindowArgs::~NewWindowArgs() {
  if (new_window_) new_window_->Release();
}
HRESULT NewWindowArgs::get_Uri(LPWSTR* uri) {
  return copy_out(uri_, uri);
}
HRESULT NewWindowArgs::put_NewWindow(ICoreWebView2* window) {
  if (new_window_) new_window_->Release();
  new_window_ = held(window);
  // Supplying a web view handles the request.
  if (window) handled_ = true;
  return S_OK;
}
HRESULT NewWindowArgs::get_NewWindow(ICoreWebView2** window) {
  if (!window) return E_POINTER;
  *window = held(new_window_);
  return S_OK;
}
HRESULT NewWindowArgs::put_Handled(BOOL handled) {
  handled_ = handled != FALSE;
  return S_OK;
}
HRESULT NewWindowArgs::get_Handled(BOOL* handled) {
  return bool_out(handled_, handled);
}
HRESULT NewWindowArgs::get_IsUserInitiated(BOOL* value) {
  return bool_out(user_initiated_, value);
}
HRESULT NewWindowArgs::GetDeferral(ICoreWebView2Deferral** out) {
  return deferral(this, out);
}

HRESULT DownloadOperation::get_Uri(LPWSTR* value) {
  return copy_out(uri_, value);
}
HRESULT DownloadOperation::get_MimeType(LPWSTR* value) {
  return copy_out(mime_type_, value);
}
HRESULT DownloadOperation::get_TotalBytesToReceive(INT64* value) {
  if (!value) return E_POINTER;
  *value = total_bytes_;
  return S_OK;
}
HRESULT DownloadOperation::get_ResultFilePath(LPWSTR* value) {
  return copy_out(result_path_, value);
}

DownloadArgs::DownloadArgs(DownloadOperation* operation, std::wstring result_path,
                           std::function<void(DownloadArgs&)> answer)
    : Answer([this, answer = std::move(answer)] { answer(*this); }),
      operation_(operation),
      result_path_(std::move(result_path)) {}
DownloadArgs::~DownloadArgs() {
  operation_->Release();
}
HRESULT DownloadArgs::get_DownloadOperation(ICoreWebView2DownloadOperation** operation) {
  if (!operation) return E_POINTER;
  *operation = held(static_cast<ICoreWebView2DownloadOperation*>(operation_));
  return S_OK;
}
HRESULT DownloadArgs::get_Cancel(BOOL* cancel) {
  return bool_out(cancel_, cancel);
}
HRESULT DownloadArgs::put_Cancel(BOOL cancel) {
  cancel_ = cancel != FALSE;
  return S_OK;
}
HRESULT DownloadArgs::get_ResultFilePath(LPWSTR* path) {
  return copy_out(result_path_, path);
}
HRESULT DownloadArgs::put_ResultFilePath(LPCWSTR path) {
  result_path_ = path ? path : L"";
  return S_OK;
}
HRESULT DownloadArgs::get_Handled(BOOL* handled) {
  return bool_out(handled_, handled);
}
HRESULT DownloadArgs::put_Handled(BOOL handled) {
  handled_ = handled != FALSE;
  return S_OK;
}
HRESULT DownloadArgs::GetDeferral(ICoreWebView2Deferral** out) {
  return deferral(this, out);
}

HRESULT ProcessFailedArgs::get_ProcessDescription(LPWSTR* v) {
  if (!v) return E_POINTER;
  *v = runtime::co_copy(description_);
  return *v ? S_OK : E_OUTOFMEMORY;
}

}  // namespace tessary::testing::forwarding
