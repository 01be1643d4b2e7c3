// Frames of the top document (ICoreWebView2_4::add_FrameCreated) and the arguments of a finished
// load. The generated declarations name the frame-created handler without laying it out, and leave
// the rest out, so they are declared here from the documented WebView2 API, the same way: pure
// virtual methods in slot order, no destructor.
#pragma once

#include "host/win32/webview2/webview2_abi.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace tessary::host::wv2 {

// The frame interfaces below name these types before they are laid out, and pointers to incomplete
// types are enough for that. The handlers for name changes and for DOMContentLoaded stay
// incomplete in this header: their methods are declared to hold their slots, but a handler for
// them cannot be implemented from here.
struct ICoreWebView2Frame;
struct ICoreWebView2FrameNameChangedEventHandler;
struct ICoreWebView2FrameDestroyedEventHandler;
struct ICoreWebView2FrameNavigationStartingEventHandler;
struct ICoreWebView2FrameContentLoadingEventHandler;
struct ICoreWebView2FrameNavigationCompletedEventHandler;
struct ICoreWebView2FrameDOMContentLoadedEventHandler;
struct ICoreWebView2FrameWebMessageReceivedEventHandler;

struct ICoreWebView2FrameCreatedEventArgs : public IUnknown {
  // By COM convention the returned frame carries a reference, which the caller must release.
  virtual HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** value) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2FrameCreatedEventArgs> = {
    0x4D6E7B5E, 0x9BAA, 0x11EB, {0xA8, 0xB3, 0x02, 0x42, 0xAC, 0x13, 0x00, 0x03}};

// The sender is the web view, not the new frame; the frame itself comes from get_Frame on the
// arguments. Frame events such as its navigation are then registered on that object.
struct ICoreWebView2FrameCreatedEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2FrameCreatedEventArgs* args) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2FrameCreatedEventHandler> = {
    0x38059770, 0x9BAA, 0x11EB, {0xA8, 0xB3, 0x02, 0x42, 0xAC, 0x13, 0x00, 0x03}};

// Calls go through the vtable by position, so the order of these methods is the contract. Slots 0
// to 2 are the three methods of IUnknown, which is why the numbering starts at 3. A method added,
// dropped or moved here still compiles, but later calls would then reach the wrong function in the
// runtime.
struct ICoreWebView2Frame : public IUnknown {
  // The runtime allocates the returned string; the caller frees it with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) = 0;  // 3
  // The token written here is what the matching remove method takes, so a caller that wants to
  // unregister has to keep it. The other add and remove pairs of the frame interfaces work the
  // same way.
  virtual HRESULT STDMETHODCALLTYPE
  add_NameChanged(ICoreWebView2FrameNameChangedEventHandler* eventHandler,
                  EventRegistrationToken* token) = 0;                                      // 4
  virtual HRESULT STDMETHODCALLTYPE remove_NameChanged(EventRegistrationToken token) = 0;  // 5
  // originsCount is the number of strings in the origins array; the array has no terminator of its
  // own to mark its end.
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScriptWithOrigins(LPCWSTR name, VARIANT* object,
                                                                     UINT32 originsCount,
                                                                     LPCWSTR* origins) = 0;  // 6
  virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;            // 7
  virtual HRESULT STDMETHODCALLTYPE
  add_Destroyed(ICoreWebView2FrameDestroyedEventHandler* eventHandler,
                EventRegistrationToken* token) = 0;                                      // 8
  virtual HRESULT STDMETHODCALLTYPE remove_Destroyed(EventRegistrationToken token) = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE IsDestroyed(BOOL* destroyed) = 0;                    // 10
};
template <>
inline constexpr GUID kIid<ICoreWebView2Frame> = {
    0xF1131A5E, 0x9BA9, 0x11EB, {0xA8, 0xB3, 0x02, 0x42, 0xAC, 0x13, 0x00, 0x03}};

// Continues the vtable of ICoreWebView2Frame, so its first method is slot 11, right after
// IsDestroyed in slot 10. get_Frame hands out the base type; reach this one through QueryInterface
// with its kIid and expect failure on a runtime that lacks it. A plain cast would skip that check
// and could call past the end of the vtable.
struct ICoreWebView2Frame2 : public ICoreWebView2Frame {
  virtual HRESULT STDMETHODCALLTYPE
  add_NavigationStarting(ICoreWebView2FrameNavigationStartingEventHandler* eventHandler,
                         EventRegistrationToken* token) = 0;  // 11
  virtual HRESULT STDMETHODCALLTYPE
  remove_NavigationStarting(EventRegistrationToken token) = 0;  // 12
  virtual HRESULT STDMETHODCALLTYPE
  add_ContentLoading(ICoreWebView2FrameContentLoadingEventHandler* eventHandler,
                     EventRegistrationToken* token) = 0;                                      // 13
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;  // 14
  virtual HRESULT STDMETHODCALLTYPE
  add_NavigationCompleted(ICoreWebView2FrameNavigationCompletedEventHandler* eventHandler,
                          EventRegistrationToken* token) = 0;  // 15
  virtual HRESULT STDMETHODCALLTYPE
  remove_NavigationCompleted(EventRegistrationToken token) = 0;  // 16
  virtual HRESULT STDMETHODCALLTYPE
  add_DOMContentLoaded(ICoreWebView2FrameDOMContentLoadedEventHandler* eventHandler,
                       EventRegistrationToken* token) = 0;  // 17
  virtual HRESULT STDMETHODCALLTYPE
  remove_DOMContentLoaded(EventRegistrationToken token) = 0;  // 18
  // The completion handler is the type the web view's own ExecuteScript uses, so one handler class
  // can serve both.
  virtual HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;  // 19
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;        // 20
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;    // 21
  virtual HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
                         EventRegistrationToken* token) = 0;  // 22
  virtual HRESULT STDMETHODCALLTYPE
  remove_WebMessageReceived(EventRegistrationToken token) = 0;  // 23
};
template <>
inline constexpr GUID kIid<ICoreWebView2Frame2> = {
    0x7A6A5834, 0xD185, 0x4DBF, {0xB6, 0x3F, 0x4A, 0x9B, 0xC4, 0x31, 0x07, 0xD4}};

// The sender is the frame that posted the message, while the arguments are the same type as for
// the top document. Code that reads the message can therefore be shared, but a reply has to go to
// this sender to reach the frame.
struct ICoreWebView2FrameWebMessageReceivedEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  Invoke(ICoreWebView2Frame* sender,
         ICoreWebView2WebMessageReceivedEventArgs* args) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2FrameWebMessageReceivedEventHandler> = {
    0xE371E005, 0x6D1D, 0x4517, {0x93, 0x4B, 0xA8, 0xF1, 0x62, 0x9C, 0x62, 0xA5}};

// The arguments are a bare IUnknown with nothing to read; the sender is what tells which frame is
// gone.
struct ICoreWebView2FrameDestroyedEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Frame* sender, IUnknown* args) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2FrameDestroyedEventHandler> = {
    0x59DD7B4C, 0x9BAA, 0x11EB, {0xA8, 0xB3, 0x02, 0x42, 0xAC, 0x13, 0x00, 0x03}};

// The runtime writes this value through a pointer in get_WebErrorStatus, so the 32-bit underlying
// type and the numbers are part of the binary interface. Do not renumber the entries or narrow the
// type.
enum COREWEBVIEW2_WEB_ERROR_STATUS : std::int32_t {
  COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN = 0,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT = 1,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED = 2,
  COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS = 3,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED = 4,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID = 5,
  COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE = 6,
  COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT = 7,
  COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE = 8,
  COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED = 9,
  COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET = 10,
  COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED = 11,
  COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT = 12,
  COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED = 13,
  COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED = 14,
  COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED = 15,
  COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR = 16,
  COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED = 17,
  COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED = 18,
};

struct ICoreWebView2NavigationCompletedEventArgs : public IUnknown {
  // BOOL is a 32-bit integer, so the receiving variable must be a BOOL too; a one-byte bool would
  // be overrun by the write.
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* isSuccess) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE
  get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* webErrorStatus) = 0;         // 4
  // Identifies the navigation, so a handler can match this completion with the content-loading
  // event that reported the same id.
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;  // 5
};
template <>
inline constexpr GUID kIid<ICoreWebView2NavigationCompletedEventArgs> = {
    0x30D68B7D, 0x20D9, 0x4752, {0xA9, 0xCA, 0xEC, 0x84, 0x48, 0xFB, 0xB5, 0xC1}};

// Adds slot 6 after the three getters of the base, in slots 3 to 5. Handlers are given the base
// type, so the HTTP status is available only after a QueryInterface for this interface succeeds.
struct ICoreWebView2NavigationCompletedEventArgs2
    : public ICoreWebView2NavigationCompletedEventArgs {
  virtual HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) = 0;  // 6
};
template <>
inline constexpr GUID kIid<ICoreWebView2NavigationCompletedEventArgs2> = {
    0xFDF8B738, 0xEE1E, 0x4DB2, {0xA3, 0x29, 0x8D, 0x7D, 0x7B, 0x74, 0xD7, 0x92}};

// The top document's variant: the sender is the web view. The frame variant below takes the same
// arguments but has its own interface id, so the two handlers are not interchangeable.
struct ICoreWebView2NavigationCompletedEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  Invoke(ICoreWebView2* sender,
         ICoreWebView2NavigationCompletedEventArgs* args) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2NavigationCompletedEventHandler> = {
    0xD33A35BF, 0x1C49, 0x4F98, {0x93, 0xAB, 0x00, 0x6E, 0x05, 0x33, 0xFE, 0x1C}};

// A frame's own load events (ICoreWebView2Frame2): the same arguments as the top document's.
struct ICoreWebView2ContentLoadingEventArgs;

// Only the sender's type differs from the top document's handler for the same event, yet it is a
// separate interface with its own id; a handler object has to answer QueryInterface for this one.
struct ICoreWebView2FrameNavigationStartingEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  Invoke(ICoreWebView2Frame* sender,
         ICoreWebView2NavigationStartingEventArgs* args) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2FrameNavigationStartingEventHandler> = {
    0xE79908BF, 0x2D5D, 0x4968, {0x83, 0xDB, 0x26, 0x3F, 0xEA, 0x2C, 0x1D, 0xA3}};

// The arguments are only forward-declared in this header. A handler that reads them must also
// include webview2_commits.hpp, which lays them out.
struct ICoreWebView2FrameContentLoadingEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Frame* sender,
                                           ICoreWebView2ContentLoadingEventArgs* args) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2FrameContentLoadingEventHandler> = {
    0x0D6156F2, 0xD332, 0x49A7, {0x9E, 0x03, 0x7D, 0x8F, 0x2F, 0xEE, 0xEE, 0x54}};

// The arguments can be queried for ICoreWebView2NavigationCompletedEventArgs2 here too, which
// gives the HTTP status of a frame's load.
struct ICoreWebView2FrameNavigationCompletedEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  Invoke(ICoreWebView2Frame* sender,
         ICoreWebView2NavigationCompletedEventArgs* args) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2FrameNavigationCompletedEventHandler> = {
    0x609302AD, 0x0E36, 0x4F9A, {0xA2, 0x10, 0x6A, 0x45, 0x27, 0x28, 0x42, 0xA9}};

}  // namespace tessary::host::wv2

#pragma GCC diagnostic pop
