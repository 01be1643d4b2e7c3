// Page-load events whose handler interfaces the host's declarations name but do not lay out (the
// host attaches none of them today). Written from the runtime's documented interfaces: every
// handler is IUnknown plus Invoke(sender, args) at slot 3; the argument interfaces below list
// their getters in documented order. Their interface ids are not known here, so these argument
// objects answer QueryInterface for IUnknown only.
#pragma once

#include "tests/windows/runtime_common/com_object.hpp"

namespace tessary::testing::forwarding {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

struct NavigationCompletedArgsAbi : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) = 0;       // 3
  virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(int* value) = 0;   // 4
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) = 0;  // 5
  virtual HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) = 0;   // 6 (second version)
};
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
