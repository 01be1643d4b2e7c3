// Arguments of the page events the driver reports. Those the host answers (navigation, new
// window, download) send their answer once the handlers returned, or when the deferral a handler
// took completes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "host/win32/webview2/webview2_process_failed.hpp"
#include "tests/windows/forwarding_runtime/page_events_abi.hpp"
#include "tests/windows/runtime_common/resources.hpp"

namespace tessary::testing::forwarding {

using namespace host::wv2;
using runtime::Deferral;
using runtime::HeaderList;
using runtime::Object;
using runtime::RequestHeaders;

// The answer part: `answer` runs once, after the handlers or at the deferral's completion.
class Answer {
 public:
  explicit Answer(std::function<void()> answer) : answer_(std::move(answer)) {}
  void handlers_returned() {
    if (!deferred_) send();
  }

 protected:
  // For GetDeferral: `self` is the args object, kept alive until the deferral completes.
  template <typename Self>
  HRESULT deferral(Self* self, ICoreWebView2Deferral** out) {
    if (!out) return E_POINTER;
    deferred_ = true;
    self->AddRef();
    *out = new Deferral([this, self] {
      send();
      self->Release();
    });
    return S_OK;
  }

 private:
  void send() {
    if (answer_) std::exchange(answer_, nullptr)();
  }
  std::function<void()> answer_;
  bool deferred_ = false;
};

// A posted value arrives as its JSON text; only a posted string can also be read as a string.
class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgsStub,
                                        ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::wstring source, std::wstring json, std::optional<std::wstring> text)
      : source_(std::move(source)), json_(std::move(json)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override;

 private:
  std::wstring source_, json_;
  std::optional<std::wstring> text_;
};

class NavigationArgs final : public Object<ICoreWebView2NavigationStartingEventArgsStub,
                                           ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationArgs(std::wstring uri, UINT64 navigation_id, bool user_initiated, bool redirected)
      : uri_(std::move(uri)),
        navigation_id_(navigation_id),
        user_initiated_(user_initiated),
        redirected_(redirected) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;
  bool cancel() const { return cancel_; }

 private:
  std::wstring uri_;
  UINT64 navigation_id_;
  bool user_initiated_, redirected_;
  bool cancel_ = false;
};

class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgsStub,
                                          ICoreWebView2NewWindowRequestedEventArgs>,
                            public Answer {
 public:
  NewWindowArgs(std::wstring uri, bool user_initiated, std::function<void(NewWindowArgs&)> answer);
  ~NewWindowArgs() override;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override;
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  bool handled() const { return handled_; }
  ICoreWebView2* new_window() const { return new_window_; }

 private:
  std::wstring uri_;
  bool user_initiated_;
  bool handled_ = false;
  ICoreWebView2* new_window_ = nullptr;
};

class DownloadOperation final
    : public Object<ICoreWebView2DownloadOperationStub, ICoreWebView2DownloadOperation> {
 public:
  DownloadOperation(std::wstring uri, std::wstring mime_type, INT64 total_bytes,
                    std::wstring result_path)
      : uri_(std::move(uri)),
        mime_type_(std::move(mime_type)),
        total_bytes_(total_bytes),
        result_path_(std::move(result_path)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* value) override;
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* value) override;

 private:
  std::wstring uri_, mime_type_;
  INT64 total_bytes_;
  std::wstring result_path_;
};

class DownloadArgs final : public Object<ICoreWebView2DownloadStartingEventArgsStub,
                                         ICoreWebView2DownloadStartingEventArgs>,
                           public Answer {
 public:
  DownloadArgs(DownloadOperation* operation, std::wstring result_path,
               std::function<void(DownloadArgs&)> answer);
  ~DownloadArgs() override;
  HRESULT STDMETHODCALLTYPE
  get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override;
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  bool cancel() const { return cancel_; }
  bool handled() const { return handled_; }
  const std::wstring& result_path() const { return result_path_; }

 private:
  DownloadOperation* operation_;
  std::wstring result_path_;
  bool cancel_ = false;
  bool handled_ = false;
};

// ProcessFailed's arguments (the second version: reason, exit code, description; no frame list).
class ProcessFailedArgs final
    : public Object<ICoreWebView2ProcessFailedEventArgs2, ICoreWebView2ProcessFailedEventArgs,
                    ICoreWebView2ProcessFailedEventArgs2> {
 public:
  ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                    COREWEBVIEW2_PROCESS_FAILED_REASON reason, int exit_code,
                    std::wstring description)
      : kind_(kind), reason_(reason), exit_code_(exit_code), description_(std::move(description)) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* v) override {
    return runtime::answer(v, kind_);
  }
  HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* v) override {
    return runtime::answer(v, reason_);
  }
  HRESULT STDMETHODCALLTYPE get_ExitCode(int* v) override { return runtime::answer(v, exit_code_); }
  HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* v) override;
  HRESULT STDMETHODCALLTYPE
  get_FrameInfosForFailedProcess(ICoreWebView2FrameInfoCollection** frames) override {
    // The runtime documents the list as possibly empty; this one never has frames to list.
    return runtime::answer(frames, nullptr);
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason_;
  int exit_code_;
  std::wstring description_;
};

class BrowserExitedArgs final : public Object<ICoreWebView2BrowserProcessExitedEventArgs,
                                              ICoreWebView2BrowserProcessExitedEventArgs> {
 public:
  BrowserExitedArgs(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind, UINT32 pid)
      : kind_(kind), pid_(pid) {}
  HRESULT STDMETHODCALLTYPE
  get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* v) override {
    return runtime::answer(v, kind_);
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* v) override {
    return runtime::answer(v, pid_);
  }

 private:
  COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind_;
  UINT32 pid_;
};

// The end of a navigation, of the top document or of a frame: what the browser saw (success,
// the network error of a failed load, the HTTP status of the response).
class CompletedArgs final
    : public Object<NavigationCompletedArgsAbi, ICoreWebView2NavigationCompletedEventArgs,
                    ICoreWebView2NavigationCompletedEventArgs2> {
 public:
  CompletedArgs(bool success, int error, UINT64 id, int status)
      : success_(success), error_(error), id_(id), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* v) override {
    return runtime::answer(v, success_ ? TRUE : FALSE);
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* v) override {
    return runtime::answer(v, error_);
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* v) override { return runtime::answer(v, id_); }
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* v) override {
    return runtime::answer(v, status_);
  }

 private:
  bool success_;
  int error_;
  UINT64 id_;
  int status_;
};

// A new document committed, in the top document or in a frame.
class LoadingArgs final : public Object<ContentLoadingArgsAbi, ContentLoadingArgsAbi> {
 public:
  LoadingArgs(bool error_page, UINT64 id) : error_page_(error_page), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* v) override {
    return runtime::answer(v, error_page_ ? TRUE : FALSE);
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* v) override { return runtime::answer(v, id_); }

 private:
  bool error_page_;
  UINT64 id_;
};

}  // namespace tessary::testing::forwarding
