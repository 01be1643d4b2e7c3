// The controller's accelerator-key event and the DevTools protocol call's completion. Neither the
// event's arguments nor the two handlers are in the generated declarations (webview2_abi.hpp), so
// they are declared here from the documented WebView2 API, the same way: pure virtual methods in
// slot order, no destructor.
#pragma once

#include "host/win32/webview2/webview2_abi.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace tessary::host::wv2 {

enum COREWEBVIEW2_KEY_EVENT_KIND : std::int32_t {
  COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN = 0,
  COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP = 1,
  COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN = 2,
  COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP = 3,
};

struct COREWEBVIEW2_PHYSICAL_KEY_STATUS {
  UINT32 RepeatCount;
  UINT32 ScanCode;
  BOOL IsExtendedKey;
  BOOL IsMenuKeyDown;
  BOOL WasKeyDown;
  BOOL IsKeyReleased;
};
static_assert(sizeof(COREWEBVIEW2_PHYSICAL_KEY_STATUS) == 24);

struct ICoreWebView2AcceleratorKeyPressedEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* value) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* value) = 0;                           // 4
  virtual HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* value) = 0;                        // 5
  virtual HRESULT STDMETHODCALLTYPE
  get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* value) = 0;  // 6
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) = 0;      // 7
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) = 0;       // 8
};
template <>
inline constexpr GUID kIid<ICoreWebView2AcceleratorKeyPressedEventArgs> = {
    0x9F760F8A, 0xFB79, 0x42BE, {0x99, 0x90, 0x7B, 0x56, 0x90, 0x0F, 0xA9, 0xC7}};

struct ICoreWebView2AcceleratorKeyPressedEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(
      ICoreWebView2Controller* sender, ICoreWebView2AcceleratorKeyPressedEventArgs* args) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2AcceleratorKeyPressedEventHandler> = {
    0xB29C7E28, 0xFA79, 0x41A8, {0x8E, 0x44, 0x65, 0x81, 0x1C, 0x76, 0xDC, 0xB2}};

struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR returnObjectAsJson) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler> = {
    0x5C4889F0, 0x5EF6, 0x4C5A, {0x95, 0x2C, 0xD8, 0xF1, 0xB9, 0x2D, 0x05, 0x74}};

}  // namespace tessary::host::wv2

#pragma GCC diagnostic pop
