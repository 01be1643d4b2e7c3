// Filters by request source (ICoreWebView2_22) and the source of a raised request. The generated
// declarations stop at ICoreWebView2_13, so the interfaces between are declared here the same
// way, with the handler and value types they name left opaque: pure virtual methods in slot
// order, no destructor. Only the last two interfaces are called.
#pragma once

#include "host/win32/webview2/webview2_abi.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace tessary::host::wv2 {

// Flags: which requests a filter covers, and where a raised request comes from.
enum COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS : std::uint32_t {
  // No bit set, so it matches no source; useful as the starting value for a variable that a getter
  // fills in.
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE = 0,
  // The page: its frames of any origin, its dedicated workers, a shared worker's main script.
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT = 1,
  // Each source has its own bit, so they combine with a bitwise or: DOCUMENT and SERVICE_WORKER
  // together are 1 | 4 = 5. The enum is unscoped, so the result of the or is an integer and needs
  // a cast back to this type.
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER = 2,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER = 4,
  // Sets all 32 bits, including ones without a name here. The value fits because the underlying
  // type is unsigned.
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL = 0xFFFFFFFF,
};

// These four enums have no entries, but their fixed 32-bit type gives them a known size. That is
// enough to pass them by value in the signatures below with the right argument layout.
enum COREWEBVIEW2_FAVICON_IMAGE_FORMAT : std::int32_t {};
enum COREWEBVIEW2_PRINT_DIALOG_KIND : std::int32_t {};
enum COREWEBVIEW2_SHARED_BUFFER_ACCESS : std::int32_t {};
enum COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL : std::int32_t {};

// Used only as pointers in the methods below, so they can stay incomplete. To call one of those
// methods with a real handler, its interface has to be laid out first.
struct ICoreWebView2ServerCertificateErrorDetectedEventHandler;
struct ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler;
struct ICoreWebView2FaviconChangedEventHandler;
struct ICoreWebView2GetFaviconCompletedHandler;
struct ICoreWebView2PrintCompletedHandler;
struct ICoreWebView2PrintToPdfStreamCompletedHandler;
struct ICoreWebView2SharedBuffer;
struct ICoreWebView2LaunchingExternalUriSchemeEventHandler;
struct ICoreWebView2ExecuteScriptWithResultCompletedHandler;

// The start of a single inheritance chain that runs to ICoreWebView2_22. Each link adds its
// methods after those of its base, so the chain's order and the method order inside each link
// together fix the slots of the last one. From here through ICoreWebView2_21 the links add 3, 4,
// 3, 1, 2, 2, 1 and 1 methods, 17 in all.
struct ICoreWebView2_14 : public ICoreWebView2_13 {
  virtual HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(
      ICoreWebView2ServerCertificateErrorDetectedEventHandler* eventHandler,
      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_ServerCertificateErrorDetected(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearServerCertificateErrorActions(
      ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler* handler) = 0;
};
template <>
inline constexpr GUID kIid<ICoreWebView2_14> = {
    0x6DAA4F10, 0x4A90, 0x4753, {0x88, 0x98, 0x77, 0xC5, 0xDF, 0x53, 0x41, 0x65}};

// Four slots, even though nothing needs the favicon: leaving one out would move the methods of all
// later links.
struct ICoreWebView2_15 : public ICoreWebView2_14 {
  virtual HRESULT STDMETHODCALLTYPE add_FaviconChanged(
      ICoreWebView2FaviconChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FaviconChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FaviconUri(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT format,
             ICoreWebView2GetFaviconCompletedHandler* completedHandler) = 0;
};
template <>
inline constexpr GUID kIid<ICoreWebView2_15> = {
    0x517B2D1D, 0x7DAE, 0x4A66, {0xA4, 0xF4, 0x10, 0x35, 0x2F, 0xFB, 0x95, 0x18}};

// The print settings type comes from the generated declarations, while the two completion handlers
// are opaque.
struct ICoreWebView2_16 : public ICoreWebView2_15 {
  virtual HRESULT STDMETHODCALLTYPE Print(ICoreWebView2PrintSettings* printSettings,
                                          ICoreWebView2PrintCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND printDialogKind) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  PrintToPdfStream(ICoreWebView2PrintSettings* printSettings,
                   ICoreWebView2PrintToPdfStreamCompletedHandler* handler) = 0;
};
template <>
inline constexpr GUID kIid<ICoreWebView2_16> = {
    0x0EB34DC9, 0x9F91, 0x41E1, {0x86, 0x39, 0x95, 0xCD, 0x59, 0x43, 0x90, 0x6B}};

// The access argument is passed by value, which is why its enum needs a definite size and not just
// a name.
struct ICoreWebView2_17 : public ICoreWebView2_16 {
  virtual HRESULT STDMETHODCALLTYPE PostSharedBufferToScript(
      ICoreWebView2SharedBuffer* sharedBuffer, COREWEBVIEW2_SHARED_BUFFER_ACCESS access,
      LPCWSTR additionalDataAsJson) = 0;
};
template <>
inline constexpr GUID kIid<ICoreWebView2_17> = {
    0x702E75D4, 0xFD44, 0x434D, {0x9D, 0x70, 0x1A, 0x68, 0xA6, 0xB1, 0x19, 0x2A}};

// The add and remove methods take two slots; the remove method takes the token the add method
// wrote.
struct ICoreWebView2_18 : public ICoreWebView2_17 {
  virtual HRESULT STDMETHODCALLTYPE
  add_LaunchingExternalUriScheme(ICoreWebView2LaunchingExternalUriSchemeEventHandler* eventHandler,
                                 EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_LaunchingExternalUriScheme(EventRegistrationToken token) = 0;
};
template <>
inline constexpr GUID kIid<ICoreWebView2_18> = {
    0x7A626017, 0x28BE, 0x49B2, {0xB8, 0x65, 0x3B, 0xA2, 0xB3, 0x52, 0x2D, 0x90}};

// The getter and the setter are separate slots, getter first. Swapping them would compile, but a
// read would then call the setter with a pointer in place of the level.
struct ICoreWebView2_19 : public ICoreWebView2_18 {
  virtual HRESULT STDMETHODCALLTYPE
  get_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL value) = 0;
};
template <>
inline constexpr GUID kIid<ICoreWebView2_19> = {
    0x6921F954, 0x79B0, 0x437F, {0xA9, 0x97, 0xC8, 0x58, 0x11, 0x89, 0x7C, 0x68}};

// A single method, but the link cannot be skipped. Without it ICoreWebView2_21's
// ExecuteScriptWithResult would be called in the slot of get_FrameId.
struct ICoreWebView2_20 : public ICoreWebView2_19 {
  virtual HRESULT STDMETHODCALLTYPE get_FrameId(UINT32* value) = 0;
};
template <>
inline constexpr GUID kIid<ICoreWebView2_20> = {
    0xB4BC1926, 0x7305, 0x11EE, {0xB9, 0x62, 0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}};

// The last link before the one that is used; its one method fills the slot just ahead of the
// filter methods.
struct ICoreWebView2_21 : public ICoreWebView2_20 {
  virtual HRESULT STDMETHODCALLTYPE ExecuteScriptWithResult(
      LPCWSTR javaScript, ICoreWebView2ExecuteScriptWithResultCompletedHandler* handler) = 0;
};
template <>
inline constexpr GUID kIid<ICoreWebView2_21> = {
    0xC4980DEA, 0x587B, 0x43B9, {0x81, 0x43, 0x3E, 0xF3, 0xBF, 0x55, 0x2D, 0x95}};

// Its first method lies 17 slots after the end of ICoreWebView2_13, the sum of the links between.
// Get it by QueryInterface with the id below, never by casting an older web view pointer: a
// runtime without this interface refuses the query, and the caller can then fall back to the older
// filter method.
struct ICoreWebView2_22 : public ICoreWebView2_21 {
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT ResourceContext,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS requestSourceKinds) = 0;
  // There is no token for a filter, so it is identified by its values: pass the same address
  // pattern, context and source kinds that were used to add it.
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT ResourceContext,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS requestSourceKinds) = 0;
};
template <>
inline constexpr GUID kIid<ICoreWebView2_22> = {
    0xDB75DFC7, 0xA857, 0x4632, {0xA3, 0x98, 0x69, 0x69, 0xDD, 0xE2, 0x6C, 0x0A}};

// The event hands over the base arguments; query them for this interface to learn the source. The
// base methods remain callable through it, since it only appends one slot.
struct ICoreWebView2WebResourceRequestedEventArgs2
    : public ICoreWebView2WebResourceRequestedEventArgs {
  // Uses the same flag type as the filters, so the result can be tested against a filter's mask
  // with a bitwise and.
  virtual HRESULT STDMETHODCALLTYPE
  get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* value) = 0;
};
template <>
inline constexpr GUID kIid<ICoreWebView2WebResourceRequestedEventArgs2> = {
    0x9C562C24, 0xB219, 0x4D7F, {0x92, 0xF6, 0xB1, 0x87, 0xFB, 0xBA, 0xDD, 0x56}};

}  // namespace tessary::host::wv2

#pragma GCC diagnostic pop
