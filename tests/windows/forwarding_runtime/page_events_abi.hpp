// Page-load events, raised through one handler layout: every handler is IUnknown plus
// Invoke(sender, args) at slot 3. The argument interfaces are the host's declarations, with their
// documented ids.
#pragma once

#include "host/win32/webview2/webview2_commits.hpp"
#include "host/win32/webview2/webview2_frames.hpp"
#include "tests/windows/runtime_common/com_object.hpp"

namespace tessary::testing::forwarding {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Declared with their interface ids in the host's declarations.
using NavigationCompletedArgsAbi = host::wv2::ICoreWebView2NavigationCompletedEventArgs2;
using ContentLoadingArgsAbi = host::wv2::ICoreWebView2ContentLoadingEventArgs;
using SourceChangedArgsAbi = host::wv2::ICoreWebView2SourceChangedEventArgs;

// Invoke(ICoreWebView2* sender, Args* args) at slot 3.
template <typename Args>
struct PageEventHandlerAbi : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(host::wv2::ICoreWebView2* sender, Args* args) = 0;
};

#pragma GCC diagnostic pop

}  // namespace tessary::testing::forwarding
