// The frames of a page's top document (ICoreWebView2_4::add_FrameCreated): one object per iframe
// the driver reports, raised as FrameCreated, with the frame's own message and load events. A
// message that an iframe posts reaches only its frame object, never the web view's
// WebMessageReceived. The object stays the same across the iframe's own navigations.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "host/win32/webview2/webview2_abi.hpp"
#include "tests/windows/forwarding_runtime/connection.hpp"
#include "tests/windows/forwarding_runtime/document_scripts.hpp"
#include "tests/windows/forwarding_runtime/event_list.hpp"
#include "tests/windows/runtime_common/com_object.hpp"

namespace tessary::testing::forwarding {

using namespace host::wv2;
using runtime::Object;

class Frame final : public Object<ICoreWebView2Frame2, ICoreWebView2Frame, ICoreWebView2Frame2> {
 public:
  Frame(std::string webview, std::string frame, std::wstring name, HWND queue)
      : webview_(std::move(webview)),
        frame_(std::move(frame)),
        name_(std::move(name)),
        queue_(queue) {}

  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override;
  HRESULT STDMETHODCALLTYPE add_NameChanged(ICoreWebView2FrameNameChangedEventHandler*,
                                            EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_NameChanged(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE AddHostObjectToScriptWithOrigins(LPCWSTR, VARIANT*, UINT32,
                                                             LPCWSTR*) override;
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override;
  HRESULT STDMETHODCALLTYPE add_Destroyed(ICoreWebView2FrameDestroyedEventHandler* handler,
                                          EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_Destroyed(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE IsDestroyed(BOOL* destroyed) override;

  HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2FrameNavigationStartingEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2FrameContentLoadingEventHandler*,
                                               EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
      ICoreWebView2FrameNavigationCompletedEventHandler*, EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2FrameDOMContentLoadedEventHandler*,
                                                 EventRegistrationToken*) override;
  HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) override;
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
                         EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;

  // A message the frame's document posted.
  void message(ICoreWebView2WebMessageReceivedEventArgs* args);
  // The frame's own load events, from the driver's `navigation-starting` (answered with the
  // host's Cancel), `content-loading` and `navigation-completed` lines that name the frame.
  void navigation_starting(const Json& line);
  void content_loading(const Json& line);
  void navigation_completed(const Json& line);
  // The iframe left its document (removed, or its page replaced): Destroyed is raised once, and
  // the frame's calls fail from then on.
  void destroy();

  static constexpr HRESULT kDestroyed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

 private:
  HRESULT send_frame(Json line);

  std::string webview_, frame_;
  std::wstring name_;
  HWND queue_;
  bool destroyed_ = false;
  DocumentScripts scripts_;
  EventList<ICoreWebView2FrameWebMessageReceivedEventHandler> message_;
  EventList<ICoreWebView2FrameDestroyedEventHandler> destroyed_handlers_;
  EventList<ICoreWebView2FrameNavigationStartingEventHandler> navigation_starting_;
  EventList<ICoreWebView2FrameContentLoadingEventHandler> content_loading_;
  EventList<ICoreWebView2FrameNavigationCompletedEventHandler> navigation_completed_;
};

// The frames of one web view, by the driver's frame id, and its FrameCreated handlers.
class FrameTable {
 public:
  explicit FrameTable(std::string webview) : webview_(std::move(webview)) {}
  FrameTable(const FrameTable&) = delete;
  FrameTable& operator=(const FrameTable&) = delete;
  ~FrameTable() { close(); }

  HRESULT add_created(ICoreWebView2FrameCreatedEventHandler* handler,
                      EventRegistrationToken* token) {
    return created_.add(handler, token);
  }
  HRESULT remove_created(EventRegistrationToken token) { return created_.remove(token); }

  // `frame-created` and `frame-destroyed` lines; `sender` is the web view.
  void created(ICoreWebView2* sender, const Json& line, HWND queue);
  void destroyed(const Json& line);
  // The frame a message came from; null when the driver named none or one that is gone.
  Frame* find(const Json& line) const;
  // The web view closed: every frame is destroyed, no more events.
  void close();

 private:
  std::string webview_;
  std::map<std::string, Frame*> frames_;
  EventList<ICoreWebView2FrameCreatedEventHandler> created_;
};

}  // namespace tessary::testing::forwarding
