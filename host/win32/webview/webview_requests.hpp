// The runtime's request filters for the shell's own addresses, and the source of a raised
// request.
#pragma once

#include <string_view>

#include "base/types.hpp"
#include "host/win32/policy/request_source.hpp"
#include "host/win32/webview2/webview2_abi.hpp"

namespace tessary::host::win32 {

// Adds the filters that raise every request under the shell's own addresses (the ipc scheme is
// "http" or "https"), before the first navigation. Returns true when they cover every source:
// the page's frames of any origin, its workers and the service workers of its profile. A
// runtime without source kinds takes the older filters, which raise only the requests of the
// main frame and of iframes of its origin (false): the others go to the network, so the shell
// must not give those frames its bridge nor answer them. `result` is the first failure, if any.
struct AddedFilters {
  HRESULT result;
  bool every_source;
};
AddedFilters add_shell_request_filters(wv2::ICoreWebView2* webview, std::string_view ipc_scheme);

// An empty answer with this status.
inline HttpResponse status_response(int status) {
  HttpResponse response;
  response.status = status;
  return response;
}

// Where a raised request comes from. A runtime that does not say raised it for the page.
RequestSource request_source(wv2::ICoreWebView2WebResourceRequestedEventArgs* args);

}  // namespace tessary::host::win32
