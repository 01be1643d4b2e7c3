/*
 * Fills the generated property values of the page event arguments, so that handlers read them
 * through the ordinary getters. Where the host's reply matters for a new window or a download, the
 * raiser's function is wrapped in the Answer base and later receives the arguments object itself,
 * with whatever the handlers set on it. Objects made with `new` start with one reference, which
 * the raiser releases.
 */
#include "tests/windows/forwarding_runtime/event_args.hpp"

namespace tessary::testing::forwarding {

using runtime::Held;

MessageArgs::MessageArgs(std::wstring source, std::wstring json, std::optional<std::wstring> text)
    : text_(std::move(text)) {
  Source = std::move(source);
  WebMessageAsJson = std::move(json);
}
HRESULT MessageArgs::TryGetWebMessageAsString(LPWSTR* value) {
  if (!value) return E_POINTER;
  if (!text_) {
    *value = nullptr;
    return E_INVALIDARG;  // the page posted something other than a string
  }
  return runtime::answer_text(value, *text_);
}

NavigationArgs::NavigationArgs(std::wstring uri, UINT64 navigation_id, bool user_initiated,
                               bool redirected) {
  Uri = std::move(uri);
  NavigationId = navigation_id;
  IsUserInitiated = user_initiated;
  IsRedirected = redirected;
  RequestHeaders = Held<ICoreWebView2HttpRequestHeaders>::adopt(
      new runtime::RequestHeaders(std::make_shared<HeaderList>()));
}

// The stored function captures `this`, so it is valid only while this object lives; deferral()
// adds a reference for that reason.
NewWindowArgs::NewWindowArgs(std::wstring uri, bool user_initiated,
                             std::function<void(NewWindowArgs&)> answer)
    : Answer([this, answer = std::move(answer)] { answer(*this); }) {
  Uri = std::move(uri);
  IsUserInitiated = user_initiated;
}
HRESULT NewWindowArgs::put_NewWindow(ICoreWebView2* window) {
  NewWindow = Held<ICoreWebView2>(window);
  // A null window leaves Handled as the host had it.
  if (window) Handled = TRUE;
  return S_OK;
}

DownloadArgs::DownloadArgs(Download* operation, std::wstring result_path,
                           std::function<void(DownloadArgs&)> answer)
    : Answer([this, answer = std::move(answer)] { answer(*this); }) {
  // `adopt` adds no reference, since the caller's is taken over.
  DownloadOperation = Held<ICoreWebView2DownloadOperation>::adopt(operation);
  ResultFilePath = std::move(result_path);
}

CompletedArgs* completed_args(bool success, int web_error_status, UINT64 navigation_id,
                              int http_status) {
  auto* args = new CompletedArgs;
  args->IsSuccess = success;
  args->WebErrorStatus = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(web_error_status);
  args->NavigationId = navigation_id;
  args->HttpStatusCode = http_status;
  return args;
}

}  // namespace tessary::testing::forwarding
