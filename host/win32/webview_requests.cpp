#include "host/win32/webview_requests.hpp"

#include <string>

#include "host/shell_address.hpp"
#include "host/win32/com_ptr.hpp"
#include "host/win32/webview2_request_sources.hpp"

namespace tessary::host::win32 {

using namespace wv2;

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

}  // namespace tessary::host::win32
