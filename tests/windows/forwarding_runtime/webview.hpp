// The controller and web view of one forwarded page, with its settings and profile. Calls from
// the host become protocol lines; lines from the driver become events, raised on the thread
// that created the controller through its queue.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/windows/forwarding_runtime/browser_group.hpp"
#include "tests/windows/forwarding_runtime/connection.hpp"
#include "tests/windows/forwarding_runtime/document_scripts.hpp"
#include "tests/windows/forwarding_runtime/event_list.hpp"
#include "tests/windows/forwarding_runtime/frames.hpp"
#include "tests/windows/forwarding_runtime/keys.hpp"
#include "tests/windows/runtime_common/com_object.hpp"
#include "tests/windows/runtime_common/filter_match.hpp"
#include "tests/windows/runtime_common/webview2_stubs.hpp"

namespace tessary::testing::forwarding {

using namespace host::wv2;
using runtime::Object;
using runtime::Stub;

// What the controller options and the environment gave this page.
struct PageSetup {
  // Names this page for as long as it lives. Controller builds its group key from it and Webview
  // gives it to its frame table, so both must be set up with the same id.
  std::string id;
  HWND parent{};
  HWND queue{};
  bool in_private = false;
  // Optional, so that an option the host never gave stays distinct from one it gave as an empty
  // string. The same goes for the script locale below.
  std::optional<std::wstring> profile_name;
  std::optional<std::wstring> script_locale;
  // Unset means that no colour was given. No colour value could stand for that, since even a fully
  // transparent one is a valid choice.
  std::optional<COREWEBVIEW2_COLOR> background;
  std::wstring user_data_folder;
  // A plain pointer: copying a PageSetup copies the address and adds no reference, so a copy may
  // use it only while the web view's reference lasts.
  ICoreWebView2Environment* environment = nullptr;  // held by the web view
  int group = 0;                                    // the browser process group
};

// The values live in one map keyed by setting name instead of a field each. The accessors made by
// the macro all go through get_bool and put, so another boolean setting takes one more macro line
// and no new state.
class Settings final
    : public Object<Stub<ICoreWebView2Settings9>, ICoreWebView2Settings, ICoreWebView2Settings2,
                    ICoreWebView2Settings3, ICoreWebView2Settings4, ICoreWebView2Settings5,
                    ICoreWebView2Settings6, ICoreWebView2Settings7, ICoreWebView2Settings8,
                    ICoreWebView2Settings9> {
 public:
  explicit Settings(std::string webview) : webview_(std::move(webview)) {}

// The name serves as the method suffix and, through #Name, as the text key, so getter and setter
// cannot drift apart. IsScriptEnabled, for example, gives get_IsScriptEnabled, which calls
// get_bool("IsScriptEnabled", true, value). BOOL is an int, so the setter compares with FALSE to
// pass on a real boolean: put_IsScriptEnabled(2) passes true, where the bare value would become
// the JSON number 2.
#define TESSARY_BOOL_SETTING(Name, Default)                    \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { \
    return get_bool(#Name, Default, value);                    \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {  \
    return put(#Name, value != FALSE);                         \
  }
  // The second argument is what the getter passes as its fallback; the setter never sees it.
  // Password autosave and non-client region support start off, the others start on.
  TESSARY_BOOL_SETTING(IsScriptEnabled, true)
  TESSARY_BOOL_SETTING(IsWebMessageEnabled, true)
  TESSARY_BOOL_SETTING(AreDefaultScriptDialogsEnabled, true)
  TESSARY_BOOL_SETTING(IsStatusBarEnabled, true)
  TESSARY_BOOL_SETTING(AreDevToolsEnabled, true)
  TESSARY_BOOL_SETTING(AreDefaultContextMenusEnabled, true)
  TESSARY_BOOL_SETTING(AreHostObjectsAllowed, true)
  TESSARY_BOOL_SETTING(IsZoomControlEnabled, true)
  TESSARY_BOOL_SETTING(IsBuiltInErrorPageEnabled, true)
  TESSARY_BOOL_SETTING(AreBrowserAcceleratorKeysEnabled, true)
  TESSARY_BOOL_SETTING(IsPasswordAutosaveEnabled, false)
  TESSARY_BOOL_SETTING(IsGeneralAutofillEnabled, true)
  TESSARY_BOOL_SETTING(IsPinchZoomEnabled, true)
  TESSARY_BOOL_SETTING(IsSwipeNavigationEnabled, true)
  TESSARY_BOOL_SETTING(IsReputationCheckingRequired, true)
  TESSARY_BOOL_SETTING(IsNonClientRegionSupportEnabled, false)
#undef TESSARY_BOOL_SETTING
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override;
  // A set of bit flags, so it is declared by hand: the macro's setter would flatten a combination
  // such as 3 to true and lose which items were chosen.
  HRESULT STDMETHODCALLTYPE
  get_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value) override;
  HRESULT STDMETHODCALLTYPE
  put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS value) override;

 private:
  // Const, so reading a setting cannot store its default. values_ starts empty, which is why the
  // macro passes the default in on each call.
  HRESULT get_bool(const char* name, bool fallback, BOOL* value) const;
  // Takes Json, the value type of values_, so this path is not limited to booleans. The HRESULT
  // goes straight back to the host as the result of the macro's setters.
  HRESULT put(const char* name, Json value);

  // Text instead of a pointer: the settings hold no reference to the web view that points at them,
  // so the two cannot keep each other alive, and a host may keep the settings longer than the
  // page.
  std::string webview_;
  std::map<std::string, Json> values_;
};

// The name, private mode and path are fixed at construction and have getters only. The host can
// change the download folder, which starts empty, and the colour scheme, which starts as
// automatic.
class Profile final : public Object<Stub<ICoreWebView2Profile>, ICoreWebView2Profile> {
 public:
  Profile(std::string webview, std::wstring name, bool in_private, std::wstring path)
      : webview_(std::move(webview)),
        name_(std::move(name)),
        in_private_(in_private),
        path_(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_ProfilePath(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadFolderPath(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadFolderPath(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE
  get_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME* value) override;
  HRESULT STDMETHODCALLTYPE
  put_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME value) override;

 private:
  std::string webview_;
  std::wstring name_;
  bool in_private_;
  std::wstring path_;
  std::wstring download_folder_;
  COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme_ = COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;
};

class Controller;

class Webview final
    : public Object<Stub<ICoreWebView2_22>, ICoreWebView2, ICoreWebView2_2, ICoreWebView2_3,
                    ICoreWebView2_4, ICoreWebView2_5, ICoreWebView2_6, ICoreWebView2_7,
                    ICoreWebView2_8, ICoreWebView2_9, ICoreWebView2_10, ICoreWebView2_11,
                    ICoreWebView2_12, ICoreWebView2_13, ICoreWebView2_14, ICoreWebView2_15,
                    ICoreWebView2_16, ICoreWebView2_17, ICoreWebView2_18, ICoreWebView2_19,
                    ICoreWebView2_20, ICoreWebView2_21, ICoreWebView2_22> {
 public:
  explicit Webview(const PageSetup& setup);
  // The environment, the settings, the profile and the waiting script handlers are plain pointers,
  // so destroying the members releases none of them; each reference held has to be given up
  // explicitly.
  ~Webview() override;

  // With TESSARY_FORWARD_RUNTIME_BEFORE_SOURCE_KINDS=1 the runtime is one released before filters
  // by request source: it answers no interface newer than ICoreWebView2_13.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override;
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE GoBack() override;
  HRESULT STDMETHODCALLTYPE GoForward() override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE
  RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  // This pair belongs to ICoreWebView2_22, so a host must obtain that interface before it can call
  // it. When QueryInterface stops at ICoreWebView2_13, the host is left with the pair above, which
  // carries no source kinds.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) override;
  HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** profile) override;
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR method, LPCWSTR parameters,
      ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) override;

// Adding checks closed_ first, so after closing the host gets kClosed, the list is not touched and
// the token is not written. Removing has no such check, which lets a host unregister its handlers
// during its own teardown, after the page has closed. The bodies can name lists and constants
// declared further down because member function bodies are compiled once the class is complete.
#define TESSARY_EVENT(Name, Handler, List)                                                         \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    if (closed_) return kClosed;                                                                   \
    return List.add(handler, token);                                                               \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override {                 \
    return List.remove(token);                                                                     \
  }
  // Each line ties an event to the list that stores its handlers. The handler type given here has
  // to be the one that list is declared with below.
  TESSARY_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigation_)
  TESSARY_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, message_)
  TESSARY_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, new_window_)
  TESSARY_EVENT(ContainsFullScreenElementChanged,
                ICoreWebView2ContainsFullScreenElementChangedEventHandler, fullscreen_changed_)
  TESSARY_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, resource_)
  TESSARY_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler, close_)
  TESSARY_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, download_)
#undef TESSARY_EVENT
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                                    EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
  // Pairs declared without the macro do not get its closed_ check; each definition has to make its
  // own.
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* h,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* h,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
      ICoreWebView2DocumentTitleChangedEventHandler* h, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* h,
                                             EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;

  // Suspension (ICoreWebView2_3): the page is frozen in the browser while suspended. Only a
  // page whose controller is invisible is suspended; making it visible resumes it.
  HRESULT STDMETHODCALLTYPE TrySuspend(ICoreWebView2TrySuspendCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE Resume() override;
  HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* value) override;
  // Visibility is set on the controller but suspension is asked of the web view, so the web view
  // keeps its own copy in visible_. Both copies start as true and must change together: a stale
  // true here would refuse to suspend a hidden page, and a stale false would let a visible one be
  // frozen.
  void set_visible(bool visible);

  // A line from the driver about this page (on the controller's thread).
  void on_message(const Json& message);
  // The controller closed: no more lines, no more events; calls fail from now on.
  void close();
  // The browser process exited: ProcessFailed (browser process exited), then as closed.
  void browser_failed(const GroupExit& exit);

  // The id of a live web view of this runtime, or null.
  static Json id_of(ICoreWebView2* webview);

  // ERROR_INVALID_STATE is 5023, or 0x139F, so hosts see 0x8007139F. It is a failure code, so a
  // host testing with FAILED notices the closed page.
  static constexpr HRESULT kClosed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // How long a script registered for new documents takes to reach the page.
  static constexpr UINT kScriptDelayMs = 300;

 private:
  // Takes the message by value, so whatever is added to it here leaves the caller's object alone.
  // The HRESULT lets a COM method return the outcome of sending directly.
  HRESULT send_page(Json message);
  // The id is passed as Json, so this signature does not fix whether it is a number or text.
  void on_request(const Json& message, const Json& id);
  void on_web_message(const Json& message);
  void on_frame_load(const std::string& type, const Json& message, const Json& id);
  void send_scripts();

  // Must stay declared before frames_. Members are initialized in declaration order and the
  // initializer of frames_ reads setup_.id; the other way round it would read a string that does
  // not exist yet.
  PageSetup setup_;
  // This pointer and the next have no default value, so the constructor must set both before
  // anything reads them.
  Settings* settings_;
  Profile* profile_;
  // Controller has a separate flag of the same name, so closing a page has to reach both objects.
  bool closed_ = false;
  // A page has an address even before its first navigation, and WebView2 reports this one for it.
  std::wstring source_ = L"about:blank";
  std::wstring title_;
  bool fullscreen_ = false;
  bool visible_ = true;
  // Separate from visible_ because a hidden page may still be running. Hidden and suspended is
  // valid; visible and suspended must not last, since showing the page resumes it.
  bool suspended_ = false;
  // The text is narrow while the host passes wide strings, so a script is converted before it
  // waits here. Copying an entry copies the handler pointer without adding a reference, so each
  // entry's reference must be released exactly once.
  struct UnsentScript {
    std::string text;
    ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler;  // held
  };
  // A vector keeps the scripts in the order they were appended, which matters when a later script
  // relies on what an earlier one set up.
  std::vector<UnsentScript> unsent_scripts_;
  // ExecuteScript's lines, held while a navigation of the top document is under way.
  DocumentScripts scripts_;
  // Only a request one of these covers raises WebResourceRequested.
  runtime::FilterList filters_;

  // Each event has its own list, and a remove method made by the macro searches only that one. A
  // token is therefore meaningful only to the event that issued it.
  EventList<ICoreWebView2NavigationStartingEventHandler> navigation_;
  EventList<ICoreWebView2WebMessageReceivedEventHandler> message_;
  EventList<ICoreWebView2NewWindowRequestedEventHandler> new_window_;
  EventList<ICoreWebView2ContainsFullScreenElementChangedEventHandler> fullscreen_changed_;
  EventList<ICoreWebView2WebResourceRequestedEventHandler> resource_;
  EventList<ICoreWebView2WindowCloseRequestedEventHandler> close_;
  EventList<ICoreWebView2DownloadStartingEventHandler> download_;
  EventList<ICoreWebView2NavigationCompletedEventHandler> completed_;
  EventList<ICoreWebView2ContentLoadingEventHandler> content_loading_;
  EventList<ICoreWebView2SourceChangedEventHandler> source_changed_;
  EventList<ICoreWebView2DocumentTitleChangedEventHandler> title_changed_;
  FrameTable frames_{setup_.id};
  // Has to be raised before the page counts as closed when the browser process exits: closing ends
  // all events, so the reverse order would lose the one that tells the host why.
  EventList<ICoreWebView2ProcessFailedEventHandler> process_failed_;
};

class Controller final
    : public Object<Stub<ICoreWebView2Controller4>, ICoreWebView2Controller,
                    ICoreWebView2Controller2, ICoreWebView2Controller3, ICoreWebView2Controller4> {
 public:
  // Construction and opening are separate steps: a constructor has no return value, so open() is
  // what reports a connection that is down.
  explicit Controller(PageSetup setup);
  ~Controller() override;

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override;
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override;
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                         EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                          EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  // Closing does not end the object's life. A host may still hold references to the controller and
  // its web view, so both must go on answering calls until the last release.
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override;
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override;
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override;
  HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) override;
  HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) override;
  HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* mode) override;
  HRESULT STDMETHODCALLTYPE put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE mode) override;
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override;
  HRESULT STDMETHODCALLTYPE
  add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                            EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override;

  // Opens the page at the driver; false when the connection is down.
  bool open();

 private:
  // Built afresh from the id on each call, so the key is stable only while setup_.id is unchanged.
  // An id of "p1" gives "controller p1".
  std::string group_key() const { return "controller " + setup_.id; }
  void browser_failed(const GroupExit& exit);
  void on_message(const Json& message);
  void set_focused(bool focused);
  // Json lets numbers, booleans and structured values share one path, and the HRESULT can be
  // returned as the result of a property setter.
  HRESULT setting(const char* name, Json value);

  // Declared before webview_, so a web view created in the initializer list can already read it.
  PageSetup setup_;
  // The concrete type, not an interface pointer, because set_visible, close, on_message and
  // browser_failed are not part of any COM interface. It has no default value, so the constructor
  // must set it.
  Webview* webview_;
  // Null until a window is known, so code that uses it has to allow for that. It is kept apart
  // from setup_.parent, the window given by the host.
  HWND page_window_{};
  bool closed_ = false;
  bool visible_ = true;
  bool focused_ = false;
  // Starts empty, so the page has no area until the host sets bounds. A RECT holds edges, not
  // sizes: {10, 20, 810, 620} is 800 wide and 600 high.
  RECT bounds_{};
  double zoom_ = 1.0;
  // A scale of 1.0 stands for 96 DPI and 1.5 for 144. It is independent of zoom_, which is the
  // page's own zoom, where 1.0 is 100%.
  double scale_ = 1.0;
  bool detect_scale_ = true;
  // With raw pixels the bounds are physical pixels whatever the scale. In the other mode WebView2
  // multiplies them by the rasterization scale, so a width of 800 at 1.5 covers 1200 physical
  // pixels.
  COREWEBVIEW2_BOUNDS_MODE bounds_mode_ = COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
  bool external_drop_ = true;
  // The fields are in the order alpha, red, green, blue, so this is opaque white; {0, 255, 255,
  // 255} would be fully transparent.
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  EventList<ICoreWebView2FocusChangedEventHandler> got_focus_;
  EventList<ICoreWebView2FocusChangedEventHandler> lost_focus_;
  AcceleratorKeyHandlers accelerator_keys_;
};

}  // namespace tessary::testing::forwarding
