// The profile interface that clears browsing data. It is not in the generated declarations
// (webview2_abi.hpp stops at the first profile interface), so it is declared here the same way:
// pure virtual methods in slot order, no destructor.
#pragma once

#include "host/win32/webview2/webview2_abi.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace tessary::host::wv2 {

struct ICoreWebView2ClearBrowsingDataCompletedHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2ClearBrowsingDataCompletedHandler> = {
    0xE9710A06, 0x1D1D, 0x49B2, {0x82, 0x34, 0x22, 0x6F, 0x35, 0x84, 0x6A, 0xE5}};

struct ICoreWebView2Profile2 : public ICoreWebView2Profile {
  virtual HRESULT STDMETHODCALLTYPE
  ClearBrowsingData(std::uint32_t dataKinds,
                    ICoreWebView2ClearBrowsingDataCompletedHandler* handler) = 0;  // 10
  virtual HRESULT STDMETHODCALLTYPE
  ClearBrowsingDataInTimeRange(std::uint32_t dataKinds, double startTime, double endTime,
                               ICoreWebView2ClearBrowsingDataCompletedHandler* handler) = 0;  // 11
  virtual HRESULT STDMETHODCALLTYPE
  ClearBrowsingDataAll(ICoreWebView2ClearBrowsingDataCompletedHandler* handler) = 0;  // 12
};
template <>
inline constexpr GUID kIid<ICoreWebView2Profile2> = {
    0xFA740D4B, 0x5EAE, 0x4344, {0xA8, 0xAD, 0x74, 0xBE, 0x31, 0x92, 0x53, 0x97}};

}  // namespace tessary::host::wv2

#pragma GCC diagnostic pop
