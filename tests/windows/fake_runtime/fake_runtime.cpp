// A test double of the WebView2 runtime's client library, for Wine: exports the creation entry
// point the loader calls and implements just enough of the environment, controller, web view,
// settings and profile to let the backend build a whole web view. Every call the backend makes
// is written to standard output as one "fake: ..." line; after navigation the double plays a
// page: an ipc request, local-origin requests (and look-alikes, through the runtime's filter
// rules), a refused navigation, a web message, a new-window request, a download and finally the
// page asking to close itself.
#include <windows.h>
// windows.h first.
#include <shlwapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/win32/webview2/webview2_abi.hpp"
#include "tests/windows/runtime_common/com_object.hpp"
#include "tests/windows/runtime_common/filter_match.hpp"
#include "tests/windows/runtime_common/resources.hpp"
#include "tests/windows/runtime_common/webview2_stubs.hpp"

using namespace tessary::host::wv2;
using namespace tessary::testing::runtime;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace {

// Flushes after each line so that the output is complete up to that point even if the process dies
// or is killed, and keeps its order when standard output is a pipe or a file.
void log(const std::string& line) {
  std::printf("fake: %s\n", line.c_str());
  std::fflush(stdout);
}

// Work "later on the calling thread", as the runtime delivers completions and events.
std::deque<std::function<void()>>& later_queue() {
  // One queue for the whole process, built on first use; each entry in it has a timer of its own,
  // set by later().
  static std::deque<std::function<void()>> queue;
  return queue;
}
// Runs one task for each timer. A timer set without a window repeats until it is killed, so it is
// killed first; otherwise a task that pumps messages could be entered again by the same timer.
void CALLBACK run_later(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (later_queue().empty()) return;
  // The task is moved out and its entry removed before it runs: it may queue more work, or pump
  // messages and get back here, and must not find itself at the front.
  auto task = std::move(later_queue().front());
  later_queue().pop_front();
  task();
}
// Tasks run first in, first out, whichever timer fires, because run_later takes the front entry
// and not one tied to its timer. The timer reports through the calling thread's message queue, so
// nothing happens until that thread dispatches messages.
void later(std::function<void()> task) {
  later_queue().push_back(std::move(task));
  SetTimer(nullptr, 0, 10, run_later);
}

// The runtime's objects live on the thread that made them: a reference taken or dropped on any
// other thread is logged (the real runtime's objects are not free-threaded).
class ThreadBound {
 public:
  // Only logs, so a wrong-thread call still goes through and the run continues to show what
  // follows from it.
  void note(const char* what) const {
    if (GetCurrentThreadId() != thread_) log(std::string("cross-thread reference to ") + what);
  }

 private:
  // Taken when the enclosing object is built, so the constructing thread counts as the owner.
  DWORD thread_ = GetCurrentThreadId();
};

// A request body the engine cannot hand over whole: a read fails after the first bytes, or the
// body never ends (larger than any limit). An endless body that must stay unread says so when
// it is read.
class CutStream final : public IStream {
 public:
  // FailsAfterStart fills the first read and fails the second. Endless fills every read.
  // MustStayUnread acts like Endless but logs its first read.
  enum class Kind { FailsAfterStart, Endless, MustStayUnread };
  explicit CutStream(Kind kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStream) ||
        IsEqualIID(riid, IID_ISequentialStream)) {
      *object = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Returns the new count; the object starts with one reference, which belongs to whoever created
  // it.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override {
    // The counter is tested before it goes up: the first call sees 0 and falls through to fill the
    // buffer, the second sees 1 and fails with no bytes.
    if (kind_ == Kind::FailsAfterStart && reads_++ > 0) {
      if (read) *read = 0;
      return E_FAIL;
    }
    // The counter limits this to one line however long the reader loops; without it an endless
    // read would flood the output.
    if (kind_ == Kind::MustStayUnread && reads_++ == 0) {
      log("a body that must stay unread was read");
    }
    // The whole buffer is filled every time. A short or empty read would look like the end of the
    // body, so a reader has to stop by its own limit.
    std::memset(buffer, '1', size);
    if (read) *read = size;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  // With Seek and Stat both refused, a reader cannot ask for the length beforehand and has to find
  // it out by reading.
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                   ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  // Private, so the object can only live on the heap and end through Release.
  virtual ~CutStream() = default;
  Kind kind_;
  int reads_ = 0;
  // Starts at 1 for the creator; request() gives that reference back once the Request has been
  // built with the stream.
  std::atomic<ULONG> refs_{1};
};

// Windows the runtime puts in the host's window: one with the controller, more while the page
// lives (the real runtime adds and replaces them). File drops reach the shell only when every one
// of them carries its drop target.
std::vector<std::pair<std::string, HWND>>& runtime_windows() {
  // Kept in order of creation. The controller's window is added before the backend hears of its
  // controller, and play_page relies on finding it at the front.
  static std::vector<std::pair<std::string, HWND>> windows;
  return windows;
}
void add_runtime_window(const std::string& name, HWND parent) {
  // A plain child window of the STATIC class is enough here: the drop target check needs only a
  // window handle.
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  // A window that could not be created is left out, so log_drop_targets prints no line for it.
  if (window) runtime_windows().emplace_back(name, window);
}

// Lives on the stack of log_drop_targets, so its reference counts are fixed numbers and Release
// never deletes it. Its drag methods do nothing, since it is registered only to see whether the
// window accepts it.
class ProbeDropTarget final : public IDropTarget {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
      *object = static_cast<IDropTarget*>(this);
      // No reference is counted here, as the object's life does not depend on one.
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
};

// A window with a drop target of its own refuses a second one.
void log_drop_targets() {
  ProbeDropTarget probe;
  for (const auto& [name, window] : runtime_windows()) {
    // The call doubles as a question: DRAGDROP_E_ALREADYREGISTERED means that somebody else's
    // target is on the window. Every other result, success included, is logged as missing.
    const HRESULT result = RegisterDragDrop(window, &probe);
    // Taken off again at once: the probe dies at the end of this function, and a probe left behind
    // would make the next check report "registered".
    if (SUCCEEDED(result)) RevokeDragDrop(window);
    log("drop target on the " + name + ": " +
        (result == DRAGDROP_E_ALREADYREGISTERED ? "registered" : "missing"));
  }
}

// --- Settings and profile --------------------------------------------------------------------
class Settings final
    : public Object<Stub<ICoreWebView2Settings9>, ICoreWebView2Settings, ICoreWebView2Settings2,
                    ICoreWebView2Settings3, ICoreWebView2Settings4, ICoreWebView2Settings5,
                    ICoreWebView2Settings6, ICoreWebView2Settings7, ICoreWebView2Settings8,
                    ICoreWebView2Settings9> {
 public:
  // Shared by the BOOL setters. It stores nothing and reports success, so the log line is the only
  // trace of a setting.
  static HRESULT put(const char* name, BOOL value) {
    log(std::string("setting ") + name + " " + (value ? "true" : "false"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL v) override {
    return put("IsScriptEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override {
    return put("IsStatusBarEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override {
    return put("AreDevToolsEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
    return put("AreDefaultContextMenusEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override {
    return put("IsZoomControlEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR v) override {
    // Text goes past put(), which takes only a BOOL; the full string is logged so that a test can
    // compare it.
    log("setting UserAgent " + narrow(v));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL v) override {
    return put("AreBrowserAcceleratorKeysEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL v) override {
    return put("IsGeneralAutofillEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL v) override {
    return put("IsPinchZoomEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL v) override {
    return put("IsSwipeNavigationEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL v) override {
    return put("IsNonClientRegionSupportEnabled", v);
  }
};

// Holds no state: get_Profile hands out a new one for each call, and the value set here shows up
// only in the log, as the enumeration's number.
class Profile final : public Object<Stub<ICoreWebView2Profile>, ICoreWebView2Profile> {
 public:
  HRESULT STDMETHODCALLTYPE
  put_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME v) override {
    log("profile PreferredColorScheme " + std::to_string(v));
    return S_OK;
  }
};

// --- Web resources ---------------------------------------------------------------------------
// The shared deferral and arguments, bound to the thread that made them.
class BoundDeferral final : public Deferral {
 public:
  using Deferral::Deferral;
  ULONG STDMETHODCALLTYPE AddRef() override {
    // The check comes before the base call here and in the methods below, because the base Release
    // may destroy this object and thread_ with it.
    thread_.note("a deferral");
    return Deferral::AddRef();
  }
  ULONG STDMETHODCALLTYPE Release() override {
    thread_.note("a deferral");
    return Deferral::Release();
  }
  HRESULT STDMETHODCALLTYPE Complete() override {
    thread_.note("a deferral");
    return Deferral::Complete();
  }

 private:
  // Bound to the thread that runs make_deferral.
  ThreadBound thread_;
};

// Checks references to the arguments themselves and, through make_deferral, hands out deferrals
// that check theirs. A backend that answers from a worker thread must therefore go back to the
// creating thread before it touches either.
class BoundResourceArgs final : public ResourceArgs {
 public:
  using ResourceArgs::ResourceArgs;
  ULONG STDMETHODCALLTYPE AddRef() override {
    thread_.note("a request's event arguments");
    return ResourceArgs::AddRef();
  }
  ULONG STDMETHODCALLTYPE Release() override {
    thread_.note("a request's event arguments");
    return ResourceArgs::Release();
  }

 protected:
  // The base class gets its deferrals from here, so replacing this one step is enough to have them
  // bound to a thread.
  Deferral* make_deferral(std::function<void()> done) override {
    return new BoundDeferral(std::move(done));
  }

 private:
  ThreadBound thread_;
};

// Bodies that stand for a stream that fails or never ends.
constexpr std::string_view kFailingBody = "<failing stream>";
// These markers are compared with the whole body and select a stream kind; their text itself is
// never sent as a body.
constexpr std::string_view kEndlessBody = "<endless stream>";
constexpr std::string_view kUnreadBody = "<stream that must stay unread>";

// Returns a reference that the caller must release, or null for an empty body, which is how a
// request without a body looks to the handler.
IStream* request_body(const std::string& body) {
  if (body == kFailingBody) return new CutStream(CutStream::Kind::FailsAfterStart);
  if (body == kEndlessBody) return new CutStream(CutStream::Kind::Endless);
  if (body == kUnreadBody) return new CutStream(CutStream::Kind::MustStayUnread);
  return body.empty() ? nullptr : make_stream(body);
}

// "status reason [Name: value| ...] body", read through the response's interface, the body from
// its start.
std::string describe(ICoreWebView2WebResourceResponse* response) {
  // A null response is possible: a deferral may complete without one having been set.
  if (!response) return "none";
  int status = 0;
  response->get_StatusCode(&status);
  LPWSTR reason = nullptr;
  response->get_ReasonPhrase(&reason);
  // A 200 response with one header and the body "hi" comes out as "200 OK [Content-Type:
  // text/plain| ] hi"; without headers the brackets stay empty.
  std::string text = std::to_string(status) + " " + narrow(reason) + " [";
  // Strings returned by these interfaces belong to the caller and are freed with CoTaskMemFree,
  // which does nothing on null.
  CoTaskMemFree(reason);
  ICoreWebView2HttpResponseHeaders* headers = nullptr;
  ICoreWebView2HttpHeadersCollectionIterator* it = nullptr;
  if (SUCCEEDED(response->get_Headers(&headers)) && SUCCEEDED(headers->GetIterator(&it))) {
    BOOL has = FALSE;
    // The question is asked again on each round, so an empty header list never enters the loop and
    // a failing iterator ends it.
    while (SUCCEEDED(it->get_HasCurrentHeader(&has)) && has) {
      LPWSTR name = nullptr, value = nullptr;
      if (SUCCEEDED(it->GetCurrentHeader(&name, &value))) {
        text += narrow(name) + ": " + narrow(value) + "| ";
      }
      CoTaskMemFree(name);
      CoTaskMemFree(value);
      // Moves on even when the header could not be read; otherwise the loop would stay on the same
      // header forever.
      it->MoveNext(&has);
    }
    it->Release();
  }
  if (headers) headers->Release();
  text += "] ";
  IStream* content = nullptr;
  if (SUCCEEDED(response->get_Content(&content)) && content) {
    LARGE_INTEGER zero{};
    // Whoever filled the stream may have left its position at the end, and reading from there
    // would give an empty body.
    content->Seek(zero, STREAM_SEEK_SET, nullptr);
    text += read_stream(content);
    content->Release();
  }
  return text;
}

// Every web message of the double has the same source and the same JSON text, so the backend's
// reaction to it can be compared from run to run.
class MessageArgs final : public Object<Stub<ICoreWebView2WebMessageReceivedEventArgs>,
                                        ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    *value = co_copy(L"https://app.tsy.io/");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    *value = co_copy(L"{\"cmd\":\"hello\"}");
    return S_OK;
  }
};

// The double opens no window whatever the handler answers; the logged value is the only result.
class NewWindowArgs final : public Object<Stub<ICoreWebView2NewWindowRequestedEventArgs>,
                                          ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    log(std::string("new window handled ") + (handled ? "true" : "false"));
    return S_OK;
  }
};

// Nothing is downloaded. The log shows whether the handler took the download over and whether it
// set a target path, but not which path.
class DownloadArgs final : public Object<Stub<ICoreWebView2DownloadStartingEventArgs>,
                                         ICoreWebView2DownloadStartingEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    log(std::string("download handled ") + (handled ? "true" : "false"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR) override {
    log("download path changed");
    return S_OK;
  }
};

// Carries the handler's decision back: the handler calls put_Cancel during Invoke, and
// navigation() reads cancelled() afterwards. A handler that sets nothing lets the navigation go
// ahead.
class NavigationArgs final : public Object<Stub<ICoreWebView2NavigationStartingEventArgs>,
                                           ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  // Compares with FALSE rather than TRUE, since any nonzero BOOL counts as yes.
  bool cancelled() const { return cancel_ != FALSE; }

 private:
  std::wstring uri_;
  BOOL cancel_ = FALSE;
};

// --- Web view --------------------------------------------------------------------------------
class Environment;

// Event handlers are stored twice: in a slot, through which the page raises the event, and in
// handlers_, which stands for ownership. Navigate starts the show, and the view then keeps itself
// alive until the last queued task of play_page has run.
class Webview final
    : public Object<Stub<ICoreWebView2_22>, ICoreWebView2, ICoreWebView2_2, ICoreWebView2_3,
                    ICoreWebView2_4, ICoreWebView2_5, ICoreWebView2_6, ICoreWebView2_7,
                    ICoreWebView2_8, ICoreWebView2_9, ICoreWebView2_10, ICoreWebView2_11,
                    ICoreWebView2_12, ICoreWebView2_13, ICoreWebView2_14, ICoreWebView2_15,
                    ICoreWebView2_16, ICoreWebView2_17, ICoreWebView2_18, ICoreWebView2_19,
                    ICoreWebView2_20, ICoreWebView2_21, ICoreWebView2_22> {
 public:
  ~Webview() override {
    // Only the list is released. The slots point to the same handlers, and releasing them as well
    // would drop each reference twice.
    for (IUnknown* h : handlers_) h->Release();
  }
  // Each call makes a new object, which the caller owns. The backend may set values on several of
  // them, as nothing is read back.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    *settings = new Settings();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** profile) override {
    *profile = new Profile();
    return S_OK;
  }
  // Empty until the first Navigate, then the address last passed to it. The refused navigation in
  // play_page does not change it.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    *uri = co_copy(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    const std::string text = narrow(script);
    log("script " + text);
    // The handler is optional; without one the script is only logged and searched for the key.
    if (handler) {
      // Ready for later documents from its completion on, which comes later on this thread.
      const std::wstring id = std::to_wstring(++scripts_);
      // The caller may drop its own reference as soon as this call returns, so one is held until
      // the queued task has run.
      handler->AddRef();
      // The id is captured by value because the pointer given to Invoke must stay valid after this
      // function has returned.
      later([handler, id] {
        handler->Invoke(S_OK, id.c_str());
        handler->Release();
      });
    }
    // The shell's message script carries the invoke key; a page calls with it, so the double
    // does too. The key's alphabet holds no quote.
    static constexpr std::string_view kKeyMarker = "const invokeKey = JSON.parse('\"";
    // For a script containing const invokeKey = JSON.parse('"abc"'), begin is just after the
    // opening double quote, the next quote is found after the c, and abc is kept. A script without
    // the marker leaves an earlier key alone; a later script with the marker replaces it.
    if (const auto at = text.find(kKeyMarker); at != std::string::npos) {
      const auto begin = at + kKeyMarker.size();
      invoke_key_ = text.substr(begin, text.find('"', begin) - begin);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler*) override {
    log("execute " + narrow(script));
    return S_OK;
  }
  // Completes later, as the runtime does; a call that waits for the completion before it comes
  // is logged after its "completed" line.
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR method, LPCWSTR params,
      ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) override {
    // Built once and captured by the task, so the request line and its "completed" line carry the
    // same text and can be paired.
    const std::string text = narrow(method) + " " + narrow(params);
    log("devtools " + text);
    if (handler) {
      handler->AddRef();
      later([handler, text] {
        // Logged before the handler runs, so whatever the backend does in answer appears below
        // this line.
        log("devtools completed " + text);
        handler->Invoke(S_OK, L"{}");
        handler->Release();
      });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    log("filter " + (uri ? narrow(uri) : std::string("(null)")) + " " + std::to_string(context));
    // The filter is recorded as well as logged, because request() later asks filters_ whether a
    // request may reach the handler.
    filters_.add(uri, context);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
    log("filter " + (uri ? narrow(uri) : std::string("(null)")) + " " + std::to_string(context) +
        " kinds " + std::to_string(static_cast<unsigned>(kinds)));
    // The source kinds are stored with the filter, so that requests from a page and from a service
    // worker can be told apart.
    filters_.add(uri, context, kinds);
    return S_OK;
  }

// Each use defines one add_ method. A slot holds only the latest handler for its event, so a
// second registration replaces the first one there, while both stay in handlers_. The token is the
// list's length after adding: 1 for the view's first handler, then 2, counted across all events,
// so no two are alike.
#define TESSARY_FAKE_EVENT(Name, Handler, Slot)                                                    \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    log("handler " #Name);                                                                         \
    Slot = held(handler);                                                                          \
    handlers_.push_back(handler);                                                                  \
    token->value = static_cast<INT64>(handlers_.size());                                           \
    return S_OK;                                                                                   \
  }
  // SourceChanged, ContentLoading and ContainsFullScreenElementChanged are never raised by the
  // played page; for them only the registration line shows.
  TESSARY_FAKE_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler, close_)
  TESSARY_FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, new_window_)
  TESSARY_FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigation_)
  TESSARY_FAKE_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, download_)
  TESSARY_FAKE_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler, source_changed_)
  TESSARY_FAKE_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, content_loading_)
  TESSARY_FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, message_)
  TESSARY_FAKE_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, resource_)
  TESSARY_FAKE_EVENT(ContainsFullScreenElementChanged,
                     ICoreWebView2ContainsFullScreenElementChangedEventHandler, fullscreen_)
#undef TESSARY_FAKE_EVENT
  // The double's page has no iframes: the handler is taken and never raised, so no frame object
  // (nor any frame handler registration) ever comes from here.
  HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    if (!handler || !token) return E_POINTER;
    log("handler FrameCreated");
    handlers_.push_back(held(handler));
    token->value = static_cast<INT64>(handlers_.size());
    return S_OK;
  }
  // The handler stays in handlers_ until the view is destroyed. Taking it out would shorten the
  // list and let a token be handed out twice.
  HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken) override {
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    log("navigate " + narrow(uri));
    source_ = uri;
    // Keeps the view alive while its tasks wait, even if the backend lets go of the controller
    // meanwhile. The last task in play_page releases this reference.
    AddRef();
    // Queued, so the backend's call returns before the first event arrives. The page is played
    // whatever the handler decides about this first navigation.
    later([this] {
      navigation(source_.c_str());
      play_page();
    });
    return S_OK;
  }

 private:
  // Offers a top-level navigation to the handler, as the runtime does before it starts.
  bool navigation(const wchar_t* uri) {
    // Without a handler the navigation counts as allowed and nothing is logged.
    if (!navigation_) return true;
    auto* args = new NavigationArgs(uri);
    navigation_->Invoke(this, args);
    // Read before the Release below, which may destroy the arguments.
    const bool cancelled = args->cancelled();
    log("navigation " + narrow(uri) + (cancelled ? " cancelled" : " goes ahead"));
    args->Release();
    return !cancelled;
  }

  // A request reaches the handler only through a filter; one left without a response goes to
  // the network.
  void request(const wchar_t* uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, const wchar_t* method,
               const std::string& body, HeaderList headers,
               RequestSource source = RequestSource::kPage) {
    // The handler is not called at all here, so a filter that is too narrow shows as a "(no
    // filter)" line, unlike a request the handler saw and left alone.
    if (!filters_.covers(uri, context, source)) {
      log("network " + narrow(uri) + " (no filter)");
      return;
    }
    // May be null. The reference from request_body is dropped once the Request is built, so from
    // then on the stream lives only as long as the request keeps it.
    IStream* content = request_body(body);
    auto* request = new Request(uri, method, content, std::move(headers));
    if (content) content->Release();
    // Answered inside handlers_returned, or later when a deferral completes.
    auto returned = std::make_shared<bool>(false);
    // The callback reports the outcome. The flag it shares with this function is held by a
    // shared_ptr, because a deferred answer can arrive after this function has returned.
    auto* args = new BoundResourceArgs(
        request, context,
        [returned, url = narrow(uri)](ICoreWebView2WebResourceResponse* response) {
          // The flag tells the cases apart: set means that the answer came through a deferral,
          // even if it is "none"; not set means that it came at once, either with a response or
          // with none, and in that last case the request goes to the network.
          if (*returned) {
            log("resource response (deferred) " + describe(response));
          } else if (response) {
            log("resource response " + describe(response));
          } else {
            log("network " + url + " (not answered)");
          }
        },
        source_kind(source));
    // No null check is needed: play_page makes requests only when a resource handler is
    // registered.
    resource_->Invoke(this, args);
    // Must follow Invoke, when the handler has had its chance to answer or take a deferral, and
    // must come before the flag is set, or an immediate answer would be logged as deferred.
    args->handlers_returned();
    *returned = true;
    // Gives up the creator's reference; from here on the arguments live only through references
    // taken by others, such as a backend that answers later.
    args->Release();
  }

  // What a page would make the runtime report, one after another.
  void play_page() {
    // Without a resource handler all the requests are skipped, and the page goes straight on to
    // the navigation and the other events.
    if (resource_) {
      // Percent-decoded, the path is plugin:app|version. This first call carries no key. The
      // callback and error numbers are 1 and 2 here and differ between the groups of requests
      // below, so an answer in the log can be matched to its call.
      request(L"http://ipc.localhost/plugin%3Aapp%7Cversion",
              COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, L"POST", "{\"a\":1}",
              {{L"Content-Type", L"application/json"},
               {L"Shell-Callback", L"1"},
               {L"Shell-Error", L"2"},
               {L"Origin", L"https://app.tsy.io"}});
      // The same command from the same origin, now with the key, so the two answers show what the
      // key changes. Skipped when no script carried one.
      if (!invoke_key_.empty()) {
        request(L"http://ipc.localhost/plugin%3Aapp%7Cversion",
                COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, L"POST", "{}",
                {{L"Content-Type", L"application/json"},
                 {L"Shell-Callback", L"3"},
                 {L"Shell-Error", L"4"},
                 {L"Shell-Invoke-Key", widen(invoke_key_)},
                 {L"Origin", L"https://app.tsy.io"}});
      }
      // Bodies the engine could not hand over whole, raw and JSON, with the key when the page
      // script gave it, from the local origin (a body is read only after the key and the access
      // rules pass); and an endless body with a wrong key, which must never be read.
      struct CutCase {
        // Points at the constant markers, which live as long as the program, so no copy is needed
        // until request() wants a string.
        std::string_view body;
        const wchar_t* type;
        std::wstring key;
      };
      // With a key all four cases run; without one the first three run and the last is skipped. An
      // endless body is tried as raw bytes and as JSON because the content type may lead to a
      // different reader.
      const CutCase cut_cases[] = {
          {kFailingBody, L"application/octet-stream", widen(invoke_key_)},
          {kEndlessBody, L"application/octet-stream", widen(invoke_key_)},
          {kEndlessBody, L"application/json", widen(invoke_key_)},
          {kUnreadBody, L"application/json", L"WRONGKEYWRONGKEYWRON"},
      };
      for (const CutCase& cut : cut_cases) {
        // Without the page script's key there is no shell that checks one.
        if (cut.body == kUnreadBody && invoke_key_.empty()) continue;
        HeaderList headers = {{L"Content-Type", cut.type},
                              {L"Shell-Callback", L"5"},
                              {L"Shell-Error", L"6"},
                              {L"Origin", L"http://shell.localhost"}};
        // Without a key the header is left out altogether instead of being sent with no value.
        if (!cut.key.empty()) headers.emplace_back(L"Shell-Invoke-Key", cut.key);
        request(L"http://ipc.localhost/plugin%3Aapp%7Cversion",
                COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, L"POST", std::string(cut.body),
                std::move(headers));
      }
      // A body the runtime keeps back: the request announces 7 bytes, and no stream comes.
      HeaderList kept_back = {{L"Content-Type", L"application/json"},
                              {L"Content-Length", L"7"},
                              {L"Shell-Callback", L"9"},
                              {L"Shell-Error", L"10"},
                              {L"Origin", L"http://shell.localhost"}};
      if (!invoke_key_.empty()) kept_back.emplace_back(L"Shell-Invoke-Key", widen(invoke_key_));
      // The empty string makes request_body return null, so the Content-Length header is the only
      // sign that there was a body.
      request(L"http://ipc.localhost/plugin%3Aapp%7Cversion",
              COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, L"POST", "", std::move(kept_back));
      // The plain case of a local page, with a query that has to be kept apart from the path.
      request(L"http://shell.localhost/index.html?x=1", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
              L"GET", "", {});
      // The local origin's host on another port and scheme, and a look-alike host.
      request(L"http://shell.localhost:3000/index.html", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
              L"GET", "", {});
      // Same host but https, which makes it a different origin from the http one.
      request(L"https://shell.localhost/", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, L"GET", "",
              {});
      // The part before the @ is user information; the host is still shell.localhost, on port
      // 3000. A filter pattern compared with the address as text may see this differently from a
      // parsed address.
      request(L"http://user@shell.localhost:3000/index.html",
              COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, L"GET", "", {});
      // The host only begins with the local name and belongs to another domain, so a comparison by
      // prefix would wrongly take it for local.
      request(L"http://shell.localhost.evil.com/", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
              L"GET", "", {});
      // An unrelated site, to show whether the registered filters leave ordinary traffic alone.
      request(L"http://example.com/", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, L"GET", "", {});
      // A service worker of the local origin loads the shell's pages but may not call it, key
      // or not: it belongs to no window.
      request(L"http://shell.localhost/worker.js", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER, L"GET",
              "", {}, RequestSource::kServiceWorker);
      // Sent with the key and the local origin, so only the source of the request sets it apart
      // from a call by the page.
      request(L"http://ipc.localhost/plugin%3Aapp%7Cversion",
              COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, L"POST", "{}",
              {{L"Content-Type", L"application/json"},
               {L"Shell-Callback", L"7"},
               {L"Shell-Error", L"8"},
               {L"Shell-Invoke-Key", widen(invoke_key_)},
               {L"Origin", L"http://shell.localhost"}},
              RequestSource::kServiceWorker);
    }
    // The result is only logged. No page is loaded in either case, and the events below follow
    // regardless.
    navigation(L"https://app.tsy.io/refused");
    // Each of the next three events is raised only if the backend registered for it. The arguments
    // are released right after Invoke, so a handler that wants them longer must take a reference.
    if (message_) {
      auto* args = new MessageArgs();
      message_->Invoke(this, args);
      args->Release();
    }
    if (new_window_) {
      auto* args = new NewWindowArgs();
      new_window_->Invoke(this, args);
      args->Release();
    }
    if (download_) {
      auto* args = new DownloadArgs();
      download_->Invoke(this, args);
      args->Release();
    }
    // The runtime adds windows while the page lives, also inside its own.
    if (!runtime_windows().empty()) {
      // Both handles are copied out before windows are added, since adding may move the list's
      // storage. The first new window becomes a sibling of the controller's window, the second a
      // child of it.
      HWND parent = GetParent(runtime_windows().front().second);
      HWND first = runtime_windows().front().second;
      add_runtime_window("window added later", parent);
      add_runtime_window("window inside the runtime's own", first);
    }
    // Queued so that messages and tasks already waiting, such as devtools completions, are handled
    // before the check, and the backend gets time to put its drop target on the two new windows.
    later([this] {
      log_drop_targets();
      // TESSARY_FAKE_PAGE_STAYS=1: the page stays until its window is closed.
      if (std::getenv("TESSARY_FAKE_PAGE_STAYS")) {
        // Only the presence of the variable is tested, so a value of 0 keeps the page open too.
        log("page stays");
      } else {
        log("page asks to close");
        // This event has no arguments of its own, hence the null. The handler may tear down the
        // controller during the call; the reference from Navigate keeps this object valid until it
        // returns.
        if (close_) close_->Invoke(this, nullptr);
      }
      // Balances the AddRef in Navigate and may destroy the view, so nothing may touch a member
      // after it.
      Release();
    });
  }

  std::wstring source_;
  // Empty until a script with the key marker is added; play_page takes an empty key to mean that
  // there is no shell that checks one.
  std::string invoke_key_;
  // Number of scripts added with a completion handler; the first of them gets the id "1".
  int scripts_ = 0;
  FilterList filters_;
  // Holds one reference for each entry, given back in the destructor. Entries are never removed,
  // because the tokens are made from the list's length.
  std::vector<IUnknown*> handlers_;
  // The slots own nothing: each points to a handler kept in handlers_, or is null if none was
  // registered.
  ICoreWebView2WindowCloseRequestedEventHandler* close_ = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* new_window_ = nullptr;
  ICoreWebView2NavigationStartingEventHandler* navigation_ = nullptr;
  ICoreWebView2DownloadStartingEventHandler* download_ = nullptr;
  ICoreWebView2SourceChangedEventHandler* source_changed_ = nullptr;
  ICoreWebView2ContentLoadingEventHandler* content_loading_ = nullptr;
  ICoreWebView2WebMessageReceivedEventHandler* message_ = nullptr;
  ICoreWebView2WebResourceRequestedEventHandler* resource_ = nullptr;
  ICoreWebView2ContainsFullScreenElementChangedEventHandler* fullscreen_ = nullptr;
};

// Owns one web view for its whole life and logs what the backend asks of it; no real window is
// moved, shown or focused.
class Controller final
    : public Object<Stub<ICoreWebView2Controller4>, ICoreWebView2Controller,
                    ICoreWebView2Controller2, ICoreWebView2Controller3, ICoreWebView2Controller4> {
 public:
  Controller() : webview_(new Webview()) {}
  // Drops only the controller's reference. The view lives on while the backend or a queued page
  // task still holds one.
  ~Controller() override { webview_->Release(); }
  // The caller gets a reference of its own and has to release it; the same view is returned each
  // time.
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
    *webview = held(static_cast<ICoreWebView2*>(webview_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    log(std::string("controller visible ") + (visible ? "true" : "false"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    *bounds = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    // Kept so that get_Bounds returns what was last set. The log shows only the size: left 10 and
    // right 810 with top 0 and bottom 600 give "800x600".
    bounds_ = bounds;
    log("controller bounds " + std::to_string(bounds.right - bounds.left) + "x" +
        std::to_string(bounds.bottom - bounds.top));
    return S_OK;
  }
  // Says how many GotFocus handlers would hear of it if the runtime raised the event inside the
  // call (whether it does is not documented).
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    log("controller focus " + std::to_string(reason) + " (GotFocus handlers " +
        std::to_string(got_focus_handlers_) + ")");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*,
                                         EventRegistrationToken*) override {
    log("handler GotFocus");
    // The handler is counted, not kept, so it is never called. MoveFocus prints the count, which
    // shows whether the backend registered before or after it moved the focus.
    ++got_focus_handlers_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*,
                                          EventRegistrationToken*) override {
    log("handler LostFocus");
    return S_OK;
  }
  // A factor of 0 or less is not allowed; 13 stands for a call the runtime fails for reasons of
  // its own (a closed controller answers ERROR_INVALID_STATE).
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override {
    char text[32];
    // The %g format drops trailing zeros, so a factor of 1.5 is logged as "1.5" and 2.0 as "2".
    // This comes before the checks, so refused factors are logged too.
    std::snprintf(text, sizeof text, "%g", zoom);
    log(std::string("controller zoom ") + text);
    // Written as a negation so that NaN is refused as well: every comparison with NaN is false,
    // and zoom <= 0 would let it through.
    if (!(zoom > 0)) return E_INVALIDARG;
    if (zoom == 13) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Only logs. The object and its view go away through Release, not through this call.
    log("controller close");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override {
    log(std::string("controller AllowExternalDrop ") + (allow ? "true" : "false"));
    return S_OK;
  }

 private:
  Webview* webview_;
  RECT bounds_{};
  int got_focus_handlers_ = 0;
};

// Logs the one option it knows. The creation call below does not read the options it is given, so
// private mode changes nothing else in the double.
class ControllerOptions final
    : public Object<Stub<ICoreWebView2ControllerOptions4>, ICoreWebView2ControllerOptions,
                    ICoreWebView2ControllerOptions2, ICoreWebView2ControllerOptions3,
                    ICoreWebView2ControllerOptions4> {
 public:
  HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) override {
    log(std::string("controller options private ") + (value ? "true" : "false"));
    return S_OK;
  }
};

class Environment final
    : public Object<Stub<ICoreWebView2Environment10>, ICoreWebView2Environment,
                    ICoreWebView2Environment2, ICoreWebView2Environment3, ICoreWebView2Environment4,
                    ICoreWebView2Environment5, ICoreWebView2Environment6, ICoreWebView2Environment7,
                    ICoreWebView2Environment8, ICoreWebView2Environment9,
                    ICoreWebView2Environment10> {
 public:
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override {
    *options = new ControllerOptions();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
      HWND parent, ICoreWebView2ControllerOptions*,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    // Zero-filled, so the log line ends in an empty name if the class cannot be read; a longer
    // name is cut to 63 characters.
    char cls[64] = {};
    GetClassNameA(parent, cls, sizeof cls);
    log(std::string("create controller in ") + cls);
    // TESSARY_FAKE_CONTROLLER_FAILURES=N: the first N creations complete with E_FAIL and no
    // controller, as a runtime that was updated under the environment may.
    static int failures = [] {
      // Read once, at the first creation, and the remaining count is then shared by every
      // environment in the process. An unset variable or text that is not a number gives 0, so
      // nothing fails.
      const char* text = std::getenv("TESSARY_FAKE_CONTROLLER_FAILURES");
      return text ? std::atoi(text) : 0;
    }();
    // Taken before the paths part; the task on either path releases it exactly once.
    handler->AddRef();
    if (failures > 0) {
      // Counted down when the call is made, not when it completes. With N=2 the first two calls
      // fail and the third succeeds, even if all three are made before any completion runs.
      --failures;
      later([handler] {
        log("controller creation fails");
        handler->Invoke(E_FAIL, nullptr);
        handler->Release();
      });
      // The call itself succeeds; the failure reaches the backend only through its handler, as
      // E_FAIL with a null controller.
      return S_OK;
    }
    later([handler, parent] {
      // Created before the handler runs, so the backend already finds the window under its own
      // when it sets up file drops.
      add_runtime_window("controller's window", parent);
      auto* controller = new Controller();
      handler->Invoke(S_OK, controller);
      // Drops the creator's reference. If the handler took none, the controller and its view are
      // destroyed here.
      controller->Release();
      handler->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    *response = new Response(content, status, reason ? reason : L"",
                             parse_header_block(headers ? headers : L""));
    // A null reason or header block was turned into an empty one above, so the backend may leave
    // either out.
    return S_OK;
  }
};

// Asks for each options interface separately and logs a group only if it is answered, so an
// options object with fewer interfaces gives fewer lines.
void log_options(IUnknown* options) {
  if (!options) {
    log("options none");
    return;
  }
  ICoreWebView2EnvironmentOptions* base = nullptr;
  if (SUCCEEDED(options->QueryInterface(kIid<ICoreWebView2EnvironmentOptions>,
                                        reinterpret_cast<void**>(&base)))) {
    LPWSTR text = nullptr;
    base->get_AdditionalBrowserArguments(&text);
    log("options arguments " + narrow(text));
    CoTaskMemFree(text);
    // Cleared after each free: a getter that fails without writing would otherwise leave the old
    // pointer to be logged and freed again.
    text = nullptr;
    base->get_Language(&text);
    // Only whether a language is set is logged, not which; a null string counts as empty.
    log(std::string("options language ") + (text && *text ? "set" : "empty"));
    CoTaskMemFree(text);
    text = nullptr;
    base->get_TargetCompatibleBrowserVersion(&text);
    log("options target " + narrow(text));
    CoTaskMemFree(text);
    base->Release();
  }
  ICoreWebView2EnvironmentOptions6* six = nullptr;
  if (SUCCEEDED(options->QueryInterface(kIid<ICoreWebView2EnvironmentOptions6>,
                                        reinterpret_cast<void**>(&six)))) {
    // Starts as TRUE, so "false" in the log proves that the getter really wrote it.
    BOOL on = TRUE;
    six->get_AreBrowserExtensionsEnabled(&on);
    log(std::string("options extensions ") + (on ? "true" : "false"));
    six->Release();
  }
  ICoreWebView2EnvironmentOptions8* eight = nullptr;
  if (SUCCEEDED(options->QueryInterface(kIid<ICoreWebView2EnvironmentOptions8>,
                                        reinterpret_cast<void**>(&eight)))) {
    COREWEBVIEW2_SCROLLBAR_STYLE style{};
    eight->get_ScrollBarStyle(&style);
    log("options scroll bars " + std::to_string(style));
    eight->Release();
  }
  IUnknown* other = nullptr;
  // Only the answer to the query matters here: the interface is not used, and the result is logged
  // either way.
  const bool answers_two = SUCCEEDED(options->QueryInterface(kIid<ICoreWebView2EnvironmentOptions2>,
                                                             reinterpret_cast<void**>(&other)));
  // A successful query hands over a reference, which has to be given back although nothing was
  // called.
  if (other) other->Release();
  log(std::string("options exclusive-folder interface ") + (answers_two ? "answered" : "refused"));
}

}  // namespace

#pragma GCC diagnostic pop

// The C linkage keeps C++ mangling off the exported name, which the loader has to find by name.
// The unnamed first parameter is not used.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        bool, int kind, PCWSTR user_data_folder, IUnknown* options,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  log("create environment kind " + std::to_string(kind) + " folder " + narrow(user_data_folder));
  log_options(options);
  // Held until the queued task has run, as the caller may release its handler once this function
  // returns.
  handler->AddRef();
  // The success returned below only says that the work was queued; the environment comes through
  // the handler when the calling thread next dispatches its timer. The backend must take its own
  // reference there, because the creator's is dropped right after.
  later([handler] {
    auto* environment = new Environment();
    handler->Invoke(S_OK, environment);
    environment->Release();
    handler->Release();
  });
  return S_OK;
}
