// The process-failure events: ICoreWebView2's ProcessFailed and the environment's
// BrowserProcessExited. The generated declarations name their handlers without laying them out,
// so they are declared here from the runtime's documented API: pure virtual methods in slot
// order, no destructor.
#pragma once

#include <cstdint>

#include "host/win32/webview2/webview2_abi.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace tessary::host::wv2 {

// The numbers are fixed by the runtime, which stores one of them through the pointer given to
// get_ProcessFailedKind. A newer runtime may send a value not listed here, so a switch over this
// type needs a default branch.
enum COREWEBVIEW2_PROCESS_FAILED_KIND : std::int32_t {
  COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
  // Unlike the entries that end in EXITED, this one reports a process that is still running but
  // does not respond.
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
  COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
  COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
  COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED = 7,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED = 8,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED = 9,
};

// Says why, where the kind above says which process. It is read through the second arguments
// interface, so it is not available from the base arguments alone.
enum COREWEBVIEW2_PROCESS_FAILED_REASON : std::int32_t {
  COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED = 0,
  COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE = 1,
  COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED = 2,
  COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED = 3,
  COREWEBVIEW2_PROCESS_FAILED_REASON_LAUNCH_FAILED = 4,
  COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY = 5,
  COREWEBVIEW2_PROCESS_FAILED_REASON_PROFILE_DELETED = 6,
};

enum COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND : std::int32_t {
  COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL = 0,
  COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED = 1,
};

// Only ever handed over (possibly null); nothing here reads it.
struct ICoreWebView2FrameInfoCollection : public IUnknown {};

// The type the handler receives. It has one getter, in slot 3; the derived interface goes on from
// slot 4.
struct ICoreWebView2ProcessFailedEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2ProcessFailedEventArgs> = {
    0x8155A9A4, 0x1474, 0x4A86, {0x8C, 0xAE, 0x15, 0x1B, 0x0F, 0xA6, 0xB8, 0xCA}};

// Obtained from the base arguments by QueryInterface. If that fails, the kind is still readable
// through the base, so a handler can carry on without the reason and exit code.
struct ICoreWebView2ProcessFailedEventArgs2 : public ICoreWebView2ProcessFailedEventArgs {
  virtual HRESULT STDMETHODCALLTYPE
  get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* reason) = 0;                         // 4
  virtual HRESULT STDMETHODCALLTYPE get_ExitCode(int* exitCode) = 0;                  // 5
  // The string is allocated by the runtime and must be freed with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* description) = 0;  // 6
  // A collection that is not null comes with a reference to release; its IUnknown base is enough
  // for that.
  virtual HRESULT STDMETHODCALLTYPE
  get_FrameInfosForFailedProcess(ICoreWebView2FrameInfoCollection** frames) = 0;  // 7
};
template <>
inline constexpr GUID kIid<ICoreWebView2ProcessFailedEventArgs2> = {
    0x4DAB9422, 0x46FA, 0x4C3E, {0xA5, 0xD2, 0x41, 0xD2, 0x07, 0x1D, 0x36, 0x80}};

struct ICoreWebView2ProcessFailedEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2ProcessFailedEventArgs* args) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2ProcessFailedEventHandler> = {
    0x79E0AEA4, 0x990B, 0x42D9, {0xAA, 0x1D, 0x0F, 0xCC, 0x2E, 0x5B, 0xC7, 0xF1}};

// Tells a normal end of the browser process from a failed one, and gives the process id, so that a
// handler can tell which browser process ended.
struct ICoreWebView2BrowserProcessExitedEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* value) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;      // 4
};
template <>
inline constexpr GUID kIid<ICoreWebView2BrowserProcessExitedEventArgs> = {
    0x1F00663F, 0xAF8C, 0x4782, {0x9C, 0xDD, 0xDD, 0x01, 0xC5, 0x2E, 0x34, 0xCB}};

// The sender is the environment, not a web view, so this handler is registered there and not
// beside the process-failed one.
struct ICoreWebView2BrowserProcessExitedEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(
      ICoreWebView2Environment* sender, ICoreWebView2BrowserProcessExitedEventArgs* args) = 0;  // 3
};
template <>
inline constexpr GUID kIid<ICoreWebView2BrowserProcessExitedEventHandler> = {
    0xFA504257, 0xA216, 0x4911, {0xA8, 0x60, 0xFE, 0x88, 0x25, 0x71, 0x28, 0x61}};

}  // namespace tessary::host::wv2

#pragma GCC diagnostic pop
