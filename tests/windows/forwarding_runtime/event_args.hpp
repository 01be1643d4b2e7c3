// Arguments of the page events the driver reports: the generated property values
// (runtime_common/webview2_values.hpp), filled in by the raiser. Those the host answers
// (navigation, new window, download) send their answer once the handlers returned, or when the
// deferral a handler took completes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "host/win32/webview2/webview2_abi.hpp"
#include "tests/windows/runtime_common/resources.hpp"
#include "tests/windows/runtime_common/webview2_values.hpp"

namespace tessary::testing::forwarding {

using namespace host::wv2;
using runtime::Deferral;
using runtime::HeaderList;
using runtime::Object;
using runtime::Stub;
using runtime::Values;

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
class MessageArgs final : public Object<Values<ICoreWebView2WebMessageReceivedEventArgs>,
                                        ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::wstring source, std::wstring json, std::optional<std::wstring> text);
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override;

 private:
  std::optional<std::wstring> text_;
};

// Navigation of the top document or of a frame; the request headers are an empty list.
class NavigationArgs final : public Object<Values<ICoreWebView2NavigationStartingEventArgs>,
                                           ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationArgs(std::wstring uri, UINT64 navigation_id, bool user_initiated, bool redirected);
};

// Supplying a web view handles the request.
class NewWindowArgs final : public Object<Values<ICoreWebView2NewWindowRequestedEventArgs>,
                                          ICoreWebView2NewWindowRequestedEventArgs>,
                            public Answer {
 public:
  NewWindowArgs(std::wstring uri, bool user_initiated, std::function<void(NewWindowArgs&)> answer);
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    return deferral(this, out);
  }
};

using Download = Object<Values<ICoreWebView2DownloadOperation>, ICoreWebView2DownloadOperation>;

class DownloadArgs final : public Object<Values<ICoreWebView2DownloadStartingEventArgs>,
                                         ICoreWebView2DownloadStartingEventArgs>,
                           public Answer {
 public:
  // Takes over the reference to `operation`.
  DownloadArgs(Download* operation, std::wstring result_path,
               std::function<void(DownloadArgs&)> answer);
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    return deferral(this, out);
  }
};

// ProcessFailed's arguments (the second version: reason, exit code, description). The runtime
// documents the failed frames' list as possibly empty; this one never has frames to list.
using ProcessFailedArgs =
    Object<Values<ICoreWebView2ProcessFailedEventArgs2>, ICoreWebView2ProcessFailedEventArgs,
           ICoreWebView2ProcessFailedEventArgs2>;
using BrowserExitedArgs = Object<Values<ICoreWebView2BrowserProcessExitedEventArgs>,
                                 ICoreWebView2BrowserProcessExitedEventArgs>;
// The end of a navigation, of the top document or of a frame: what the browser saw (success,
// the network error of a failed load, the HTTP status of the response).
using CompletedArgs =
    Object<Values<ICoreWebView2NavigationCompletedEventArgs2>,
           ICoreWebView2NavigationCompletedEventArgs, ICoreWebView2NavigationCompletedEventArgs2>;
CompletedArgs* completed_args(bool success, int web_error_status, UINT64 navigation_id,
                              int http_status);
// A new document committed, in the top document or in a frame.
using LoadingArgs =
    Object<Values<ICoreWebView2ContentLoadingEventArgs>, ICoreWebView2ContentLoadingEventArgs>;
// A new address of the top document, with a new document or within the one shown.
using SourceArgs =
    Object<Values<ICoreWebView2SourceChangedEventArgs>, ICoreWebView2SourceChangedEventArgs>;
using FrameCreatedArgs =
    Object<Values<ICoreWebView2FrameCreatedEventArgs>, ICoreWebView2FrameCreatedEventArgs>;

}  // namespace tessary::testing::forwarding
