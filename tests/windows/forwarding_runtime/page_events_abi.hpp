// Page-load events whose handler interfaces the host's declarations name but do not lay out (the
// host attaches none of them today). Written from the runtime's documented interfaces: every
// handler is IUnknown plus Invoke(sender, args) at slot 3; the argument interfaces below list
// their getters in documented order. The ids of the content-loading and source-changed arguments
// are not known here, so those objects answer QueryInterface for IUnknown only; the
// navigation-completed arguments answer both of their documented interfaces.
#pragma once

#include "host/win32/webview2_frames.hpp"
#include "tests/windows/runtime_common/com_object.hpp"

namespace tessary::testing::forwarding {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Declared with their interface ids in the host's declarations.
using NavigationCompletedArgsAbi = host::wv2::ICoreWebView2NavigationCompletedEventArgs2;
struct ContentLoadingArgsAbi : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) = 0;     // 3
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) = 0;  // 4
};
struct SourceChangedArgsAbi : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* value) = 0;  // 3
};

// Invoke(ICoreWebView2* sender, Args* args) at slot 3.
template <typename Args>
struct PageEventHandlerAbi : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(host::wv2::ICoreWebView2* sender, Args* args) = 0;
};

#pragma GCC diagnostic pop

}  // namespace tessary::testing::forwarding
