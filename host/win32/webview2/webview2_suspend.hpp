// The completion handler of ICoreWebView2_3::TrySuspend. The generated declarations name it
// without laying it out, so it is declared here from the runtime's documented API: Invoke in
// slot 3 with the error code and whether the web view was suspended; no destructor.
#pragma once

#include "host/win32/webview2/webview2_abi.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace tessary::host::wv2 {

struct ICoreWebView2TrySuspendCompletedHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, BOOL isSuccessful) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2TrySuspendCompletedHandler> = {
    0x00F206A7, 0x9D17, 0x4605, {0x91, 0xF6, 0x4E, 0x8E, 0x4D, 0xE1, 0x92, 0xE3}};

}  // namespace tessary::host::wv2

#pragma GCC diagnostic pop
