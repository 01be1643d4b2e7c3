// Requests of the page held open (with a deferral) until the shell's reply comes, or kept
// because none will come (policy/held_request_table.hpp). The reply may come from any thread,
// but the runtime's objects are not free-threaded: they stay here, on the UI thread, and the
// reply carries only the id that finds them again.
#pragma once

#include "host/win32/policy/held_request_table.hpp"
#include "host/win32/webview2/com_ptr.hpp"

namespace tessary::host::win32 {

struct HeldRequest {
  ComPtr<wv2::ICoreWebView2WebResourceRequestedEventArgs> args;
  ComPtr<wv2::ICoreWebView2Deferral> deferral;
};

using HeldRequests = HeldRequestTable<HeldRequest>;

}  // namespace tessary::host::win32
