// The document-commit events of ICoreWebView2: SourceChanged (a new address, also within the same
// document) and ContentLoading (a new document replaces the old one). The generated declarations
// name their handlers without laying them out, so they are declared here from the runtime's
// documented API: pure virtual methods in slot order, no destructor.
#pragma once

#include "host/win32/webview2/webview2_abi.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace tessary::host::wv2 {

struct ICoreWebView2ContentLoadingEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) = 0;     // 3
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) = 0;  // 4
};
template <>
inline constexpr GUID kIid<ICoreWebView2ContentLoadingEventArgs> = {
    0x0C8A1275, 0x9B6B, 0x4901, {0x87, 0xAD, 0x70, 0xDF, 0x25, 0xBA, 0xFA, 0x6E}};

struct ICoreWebView2ContentLoadingEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2ContentLoadingEventArgs* args) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2ContentLoadingEventHandler> = {
    0x364471E7, 0xF2BE, 0x4910, {0xBD, 0xBA, 0xD7, 0x20, 0x77, 0xD5, 0x1C, 0x4B}};

struct ICoreWebView2SourceChangedEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* value) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2SourceChangedEventArgs> = {
    0x31E0E545, 0x1DBA, 0x4266, {0x89, 0x14, 0xF6, 0x38, 0x48, 0xA1, 0xF7, 0xD7}};

struct ICoreWebView2SourceChangedEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2SourceChangedEventArgs* args) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2SourceChangedEventHandler> = {
    0x3C067F9F, 0x5388, 0x4772, {0x8B, 0x48, 0x79, 0xF7, 0xEF, 0x1A, 0xB3, 0x7C}};

}  // namespace tessary::host::wv2

#pragma GCC diagnostic pop
