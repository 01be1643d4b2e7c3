/*
 * Presents a page run by the driver to the host as WebView2 COM objects. Driver lines arrive at
 * Controller::on_message, which keeps focus, key and menu lines and passes the rest to
 * Webview::on_message; that updates the cached state, raises the host's handlers and sends back
 * their decisions under the line's id. Host calls travel the other way as lines tagged with the
 * page's id, and results return through callbacks registered with await_answer before the line is
 * sent. Handlers may close or release these objects while they run, so closed_ is set early and
 * tested again, and references are held across such calls. The controller owns the web view and
 * closes it before letting go.
 */
#include "tests/windows/forwarding_runtime/webview.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include "host/win32/webview2/webview2_abi.hpp"
#include "tests/windows/forwarding_runtime/base64.hpp"
#include "tests/windows/forwarding_runtime/event_args.hpp"
#include "tests/windows/forwarding_runtime/thread_queue.hpp"
#include "tests/windows/runtime_common/resources.hpp"

namespace tessary::testing::forwarding {

using runtime::co_copy;
using runtime::HeaderList;
using runtime::held;
using runtime::narrow;
using runtime::read_stream;
using runtime::Request;
using runtime::ResourceArgs;
using runtime::widen;

namespace {

// Checks the out pointer for the string getters, so callers such as get_Source pass theirs through
// untested. E_OUTOFMEMORY means that the copy itself failed.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = co_copy(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// A missing member and one of another type both read as empty text, so callers cannot tell them
// from an empty string, but a malformed line cannot throw.
std::wstring text_member(const Json& message, const char* name) {
  const auto it = message.find(name);
  return it != message.end() && it->is_string() ? widen(it->get<std::string>()) : std::wstring();
}

bool bool_member(const Json& message, const char* name, bool fallback = false) {
  const auto it = message.find(name);
  return it != message.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Any JSON number is accepted and converted to T, so 2.7 read as int gives 2. Other types give the
// fallback, which some callers choose to mean "unknown".
template <typename T>
T number_member(const Json& message, const char* name, T fallback = 0) {
  const auto it = message.find(name);
  return it != message.end() && it->is_number() ? it->get<T>() : fallback;
}

// The id is handed back as the JSON value it came as, whatever its type, so that the driver gets
// exactly its own id in the answer. Without one the answer carries null.
Json id_member(const Json& message) {
  const auto it = message.find("id");
  return it != message.end() ? *it : Json();
}

// The response the host set, as the protocol's "response" line.
Json response_line(const Json& id, ICoreWebView2WebResourceResponse* response) {
  // Reads the response through its COM getters rather than its implementation, so it needs nothing
  // but the interface. Every string and interface obtained on the way is released here.
  int status = 0;
  response->get_StatusCode(&status);
  LPWSTR reason = nullptr;
  response->get_ReasonPhrase(&reason);
  Json headers = Json::array();
  ICoreWebView2HttpResponseHeaders* collection = nullptr;
  if (SUCCEEDED(response->get_Headers(&collection)) && collection) {
    ICoreWebView2HttpHeadersCollectionIterator* it = nullptr;
    if (SUCCEEDED(collection->GetIterator(&it)) && it) {
      BOOL has = FALSE;
      while (SUCCEEDED(it->get_HasCurrentHeader(&has)) && has) {
        LPWSTR name = nullptr;
        LPWSTR value = nullptr;
        if (SUCCEEDED(it->GetCurrentHeader(&name, &value))) {
          // Headers travel as an array of pairs, not as an object, so order and repeated names
          // such as two Set-Cookie headers survive.
          headers.push_back(Json::array({narrow(name), narrow(value)}));
        }
        // Both pointers start as null and CoTaskMemFree accepts null, so freeing is right even
        // when GetCurrentHeader failed.
        CoTaskMemFree(name);
        CoTaskMemFree(value);
        BOOL next = FALSE;
        // Ends the walk on a failed move as well as at the end; otherwise the same header could be
        // read forever.
        if (FAILED(it->MoveNext(&next)) || !next) break;
      }
      it->Release();
    }
    collection->Release();
  }
  std::string body;
  IStream* content = nullptr;
  if (SUCCEEDED(response->get_Content(&content)) && content) {
    // The body may hold arbitrary bytes, which a JSON string cannot carry, hence the base64 form
    // in the line below.
    body = read_stream(content);
    content->Release();
  }
  Json line = {{"type", "response"},       {"id", id},           {"status", status},
               {"reason", narrow(reason)}, {"headers", headers}, {"body", base64_encode(body)}};
  CoTaskMemFree(reason);
  return line;
}

// Values other than light and dark read as "auto", so the driver gets a usable name for any input.
std::string color_scheme_name(COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme) {
  switch (scheme) {
    case COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT:
      return "light";
    case COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK:
      return "dark";
    default:
      return "auto";
  }
}

Json color_value(COREWEBVIEW2_COLOR c) {
  return {{"a", c.A}, {"r", c.R}, {"g", c.G}, {"b", c.B}};
}

constexpr wchar_t kPageClass[] = L"TessaryForwardedPage";

// Makes the child window that stands for the page inside the host's window, filling the client
// area. It returns null when the parent is not a window, so the controller tests page_window_
// before each use.
HWND create_page_window(HWND parent) {
  // The class is registered once per process, on first use. A failed registration is remembered
  // too, and no page window is then made.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kPageClass;
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered || !IsWindow(parent)) return nullptr;
  RECT client{};
  GetClientRect(parent, &client);
  return CreateWindowExW(0, kPageClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                         client.bottom, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

// --- Settings and profile --------------------------------------------------------------------

HRESULT Settings::get_bool(const char* name, bool fallback, BOOL* value) const {
  // Falls back to the caller's default both when the setting was never put and when the stored
  // value is not a boolean.
  if (!value) return E_POINTER;
  const auto it = values_.find(name);
  *value = (it != values_.end() && it->second.is_boolean() ? it->second.get<bool>() : fallback)
               ? TRUE
               : FALSE;
  return S_OK;
}
// The value is kept for the getters and also sent on. The result of the send is not looked at, so
// a put succeeds even after the connection has gone.
HRESULT Settings::put(const char* name, Json value) {
  values_[name] = value;
  send({{"type", "setting"}, {"webview", webview_}, {"name", name}, {"value", value}});
  return S_OK;
}
// Empty until the host has put a user agent of its own.
HRESULT Settings::get_UserAgent(LPWSTR* value) {
  const auto it = values_.find("UserAgent");
  return copy_out(it != values_.end() ? widen(it->second.get<std::string>()) : std::wstring(),
                  value);
}
HRESULT Settings::put_UserAgent(LPCWSTR value) {
  return put("UserAgent", narrow(value));
}
HRESULT Settings::get_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value) {
  if (!value) return E_POINTER;
  const auto it = values_.find("HiddenPdfToolbarItems");
  *value =
      static_cast<COREWEBVIEW2_PDF_TOOLBAR_ITEMS>(it != values_.end() ? it->second.get<int>() : 0);
  return S_OK;
}
HRESULT Settings::put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS value) {
  return put("HiddenPdfToolbarItems", static_cast<int>(value));
}

HRESULT Profile::get_ProfileName(LPWSTR* value) {
  return copy_out(name_, value);
}
HRESULT Profile::get_IsInPrivateModeEnabled(BOOL* value) {
  if (!value) return E_POINTER;
  *value = in_private_ ? TRUE : FALSE;
  return S_OK;
}
HRESULT Profile::get_ProfilePath(LPWSTR* value) {
  return copy_out(path_, value);
}
HRESULT Profile::get_DefaultDownloadFolderPath(LPWSTR* value) {
  return copy_out(download_folder_, value);
}
// Null is stored as an empty path, so the getter has a string to copy.
HRESULT Profile::put_DefaultDownloadFolderPath(LPCWSTR value) {
  download_folder_ = value ? value : L"";
  send({{"type", "setting"},
        {"webview", webview_},
        {"name", "DefaultDownloadFolderPath"},
        {"value", narrow(value)}});
  return S_OK;
}
HRESULT Profile::get_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME* value) {
  if (!value) return E_POINTER;
  *value = scheme_;
  return S_OK;
}
HRESULT Profile::put_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME value) {
  // The check relies on the enumeration being contiguous from AUTO (0) to DARK (2), so 3 or -1 is
  // refused before anything is stored or sent.
  if (value < COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO ||
      value > COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK) {
    return E_INVALIDARG;
  }
  scheme_ = value;
  send({{"type", "setting"},
        {"webview", webview_},
        {"name", "PreferredColorScheme"},
        {"value", color_scheme_name(value)}});
  return S_OK;
}

// --- Web view --------------------------------------------------------------------------------

namespace {
// Guards the map below. Both live in functions so that they are built on first use, whatever order
// static objects are set up in; take this lock before touching live().
std::mutex& live_mutex() {
  static std::mutex m;
  return m;
}
// Maps the interface pointers of existing web views to their page ids. It holds no references: the
// constructor enters a view and the destructor takes it out.
std::map<const ICoreWebView2*, std::string>& live() {
  static std::map<const ICoreWebView2*, std::string> views;
  return views;
}
}  // namespace

// The pointer is only compared and never followed, so one that does not belong to this map is
// harmless here and gives JSON null.
Json Webview::id_of(ICoreWebView2* webview) {
  std::lock_guard lock(live_mutex());
  const auto it = live().find(webview);
  return it != live().end() ? Json(it->second) : Json();
}

// The settings and profile objects start with the reference this view owns. Without a profile
// name, both the name and the last folder of its path are "Default", as in "<user
// data>\EBWebView\Default".
Webview::Webview(const PageSetup& setup)
    : setup_(setup),
      settings_(new Settings(setup.id)),
      profile_(new Profile(
          setup.id, setup.profile_name.value_or(L"Default"), setup.in_private,
          setup.user_data_folder + L"\\EBWebView\\" + setup.profile_name.value_or(L"Default"))) {
  // Takes a reference on the environment, which the destructor gives back.
  held(setup_.environment);
  std::lock_guard lock(live_mutex());
  // The cast matters: with several base interfaces the object has more than one address, and a
  // host passes back the ICoreWebView2 one. The destructor and id_of use that same pointer.
  live()[static_cast<ICoreWebView2*>(this)] = setup_.id;
}

HRESULT Webview::QueryInterface(REFIID riid, void** object) {
  // Read once per process, so changing the variable after the first query has no effect. Any value
  // other than "1" leaves the newer interfaces available.
  static const bool before_source_kinds = [] {
    const char* value = std::getenv("TESSARY_FORWARD_RUNTIME_BEFORE_SOURCE_KINDS");
    return value && std::string_view(value) == "1";
  }();
  if (before_source_kinds &&
      (IsEqualIID(riid, kIid<ICoreWebView2_14>) || IsEqualIID(riid, kIid<ICoreWebView2_15>) ||
       IsEqualIID(riid, kIid<ICoreWebView2_16>) || IsEqualIID(riid, kIid<ICoreWebView2_17>) ||
       IsEqualIID(riid, kIid<ICoreWebView2_18>) || IsEqualIID(riid, kIid<ICoreWebView2_19>) ||
       IsEqualIID(riid, kIid<ICoreWebView2_20>) || IsEqualIID(riid, kIid<ICoreWebView2_21>) ||
       IsEqualIID(riid, kIid<ICoreWebView2_22>))) {
    // COM requires the out pointer to be null when the interface is refused. With the switch on,
    // interfaces 14 to 22 look absent, so a host has to take its path for runtimes that lack
    // request source kinds.
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  return Object::QueryInterface(riid, object);
}

Webview::~Webview() {
  {
    // The entry goes first, in its own scope, so that id_of stops finding the view before its
    // parts are released, and the lock is not held during those Release calls.
    std::lock_guard lock(live_mutex());
    live().erase(static_cast<ICoreWebView2*>(this));
  }
  settings_->Release();
  profile_->Release();
  if (setup_.environment) setup_.environment->Release();
}

// Ends the page for the host: later calls fail and no handler stays registered. The controller
// reaches this from Close and again from its destructor, so it has to stay harmless when repeated.
void Webview::close() {
  // Set before the lists are cleared, because dropping a handler can run host code that calls back
  // into this view.
  closed_ = true;
  process_failed_.clear();
  navigation_.clear();
  message_.clear();
  new_window_.clear();
  fullscreen_changed_.clear();
  resource_.clear();
  close_.clear();
  download_.clear();
  completed_.clear();
  content_loading_.clear();
  source_changed_.clear();
  title_changed_.clear();
  frames_.close();
  scripts_.reset(false);
}

void Webview::browser_failed(const GroupExit& exit) {
  if (closed_) return;
  // Dead before the handlers run: whatever they call on this web view fails, as documented.
  closed_ = true;
  auto* args = new ProcessFailedArgs;
  args->ProcessFailedKind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  args->Reason = static_cast<COREWEBVIEW2_PROCESS_FAILED_REASON>(exit.reason);
  args->ExitCode = exit.exit_code;
  ICoreWebView2* self = this;
  // A handler may release the host's last reference, and the object is still needed for close()
  // afterwards.
  AddRef();
  process_failed_.raise(self, static_cast<ICoreWebView2ProcessFailedEventArgs*>(args));
  args->Release();
  // Follows the raise because it empties the very list being raised. It also drops the frames and
  // the remaining handlers.
  close();
  Release();
}

// Adding fails once closed, so no handler is kept by a list that has already been cleared.
// Removing has no such test here or in the other events, so a host may unregister after Close.
HRESULT Webview::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                   EventRegistrationToken* token) {
  if (closed_) return kClosed;
  return process_failed_.add(h, token);
}
HRESULT Webview::remove_ProcessFailed(EventRegistrationToken token) {
  return process_failed_.remove(token);
}

// The common way out for page commands: adds the page id and turns a lost connection into kClosed.
// S_OK means that the line was sent, not that the page has acted on it. Callers check their
// arguments first, so Navigate(nullptr) on a closed view gives E_INVALIDARG.
HRESULT Webview::send_page(Json message) {
  if (closed_) return kClosed;
  message["webview"] = setup_.id;
  return forwarding::send(message) ? S_OK : kClosed;
}

HRESULT Webview::get_Settings(ICoreWebView2Settings** settings) {
  if (!settings) return E_POINTER;
  if (closed_) return kClosed;
  *settings = held(static_cast<ICoreWebView2Settings*>(settings_));
  return S_OK;
}
HRESULT Webview::get_Source(LPWSTR* uri) {
  if (closed_) return kClosed;
  return copy_out(source_, uri);
}
HRESULT Webview::Navigate(LPCWSTR uri) {
  if (!uri || !*uri) return E_INVALIDARG;
  return send_page({{"type", "navigate"}, {"url", narrow(uri)}});
}
HRESULT Webview::NavigateToString(LPCWSTR html) {
  if (!html) return E_INVALIDARG;
  return send_page({{"type", "navigate-to-string"}, {"html", narrow(html)}});
}
HRESULT Webview::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  if (!script) return E_INVALIDARG;
  if (closed_) return kClosed;
  // The runtime applies the script asynchronously: only documents created after its completion
  // are sure to run it. The page learns of it late, so a document the host navigates to without
  // waiting for the completion runs without it. Scripts reach the page in the order added.
  if (unsent_scripts_.empty()) {
    // Only the first script of a batch starts the timer; later ones join the list it will send.
    // This reference keeps the view alive until the timer's task has run, and that task releases
    // it.
    AddRef();
    if (!post_task_after(setup_.queue, kScriptDelayMs, [this] {
          send_scripts();
          Release();
        })) {
      Release();
      return HRESULT_FROM_WIN32(GetLastError());
    }
  }
  // The handler's reference is given back after its Invoke, either in send_scripts when the view
  // has closed or in the answer's callback. The script is copied as narrow text, since the
  // caller's buffer is not ours to keep.
  if (handler) handler->AddRef();
  unsent_scripts_.push_back({narrow(script), handler});
  return S_OK;
}
// Runs from the timer started by the first script of a batch. The whole list is taken out first,
// which leaves unsent_scripts_ empty, so the next script added starts a timer of its own.
void Webview::send_scripts() {
  for (auto& [text, handler] : std::exchange(unsent_scripts_, {})) {
    // The host may have closed the view during the delay. Waiting handlers are still told, so each
    // completes and is released.
    if (closed_) {
      if (handler) {
        handler->Invoke(kClosed, nullptr);
        handler->Release();
      }
      continue;
    }
    // The waiter is registered before the line is sent, so an answer cannot arrive ahead of it.
    // Without a handler the id is still sent, but nobody waits for it.
    const long long id = next_id();
    if (handler) {
      // A dropped connection fails the pending answer.
      await_answer(id, setup_.queue, [handler](const Json& answer) {
        // The result is the script's id as text, the one a host later gives to
        // RemoveScriptToExecuteOnDocumentCreated.
        if (answer.contains("result") && answer["result"].is_string()) {
          handler->Invoke(S_OK, widen(answer["result"].get<std::string>()).c_str());
        } else {
          handler->Invoke(E_FAIL, nullptr);
        }
        handler->Release();
      });
    }
    send({{"type", "script"}, {"id", id}, {"webview", setup_.id}, {"script", text}});
  }
}
HRESULT Webview::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
  if (!id) return E_INVALIDARG;
  return send_page({{"type", "remove-script"}, {"scriptId", narrow(id)}});
}
// The script's completion comes later from the page's queue, not from inside this call. The
// handler's reference passes to the callback, which releases it after the Invoke on each of its
// three outcomes.
HRESULT Webview::ExecuteScript(LPCWSTR script,
                               ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  if (!script) return E_INVALIDARG;
  if (closed_) return kClosed;
  const long long id = next_id();
  if (handler) {
    handler->AddRef();
    await_answer(id, setup_.queue, [handler](const Json& answer) {
      if (answer.contains("result") && answer["result"].is_string()) {
        // The result is already JSON text, so it is passed on without being encoded again: a
        // script yielding the string a completes with "a", quotes included.
        handler->Invoke(S_OK, widen(answer["result"].get<std::string>()).c_str());
      } else if (answer.contains("error") && answer.value("type", "") == "done" &&
                 answer["error"].is_string() &&
                 answer["error"].get<std::string>() == "the driver's connection closed") {
        handler->Invoke(kClosed, nullptr);
      } else {
        // A script that throws completes with a null result, as the runtime's does.
        handler->Invoke(S_OK, L"null");
      }
      handler->Release();
    });
  }
  if (!connected()) return handler ? S_OK : kClosed;  // the pending answer reports the failure
  // Goes through scripts_ instead of straight to send, because a script run while a navigation is
  // under way may have to wait. The navigation branches of on_message tell scripts_ when that wait
  // ends.
  scripts_.run({{"type", "eval"}, {"id", id}, {"webview", setup_.id}, {"script", narrow(script)}});
  return S_OK;
}
// Forwarded to the page's DevTools session; completes with the method's JSON result, or with
// E_FAIL and the protocol's error object.
HRESULT Webview::CallDevToolsProtocolMethod(
    LPCWSTR method, LPCWSTR parameters,
    ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) {
  if (!method || !parameters) return E_INVALIDARG;
  if (closed_) return kClosed;
  // With exceptions turned off, bad text parses to a discarded value. The object test below
  // refuses that along with arrays and plain values, so "{}" passes and "[]" is E_INVALIDARG.
  const Json params = Json::parse(narrow(parameters), nullptr, false);
  if (!params.is_object()) return E_INVALIDARG;
  const long long id = next_id();
  if (handler) {
    handler->AddRef();
    await_answer(id, setup_.queue, [handler](const Json& answer) {
      if (answer.contains("result") && answer["result"].is_string()) {
        handler->Invoke(S_OK, widen(answer["result"].get<std::string>()).c_str());
      } else if (answer.contains("error") && answer["error"].is_string() &&
                 answer["error"].get<std::string>() == "the driver's connection closed") {
        handler->Invoke(kClosed, nullptr);
      } else {
        // The driver's own words are kept when it sent an error string. An answer with neither
        // result nor error gives {"message":"no result"}.
        const auto it = answer.find("error");
        const Json error = {
            {"message", it != answer.end() && it->is_string() ? *it : Json("no result")}};
        handler->Invoke(E_FAIL, widen(error.dump()).c_str());
      }
      handler->Release();
    });
  }
  if (!send({{"type", "cdp"},
             {"id", id},
             {"webview", setup_.id},
             {"method", narrow(method)},
             {"params", params}})) {
    return handler ? S_OK : kClosed;
  }
  return S_OK;
}

HRESULT Webview::Reload() {
  return send_page({{"type", "reload"}});
}
HRESULT Webview::PostWebMessageAsJson(LPCWSTR json) {
  if (!json) return E_INVALIDARG;
  const std::string text = narrow(json);
  // Checks the syntax without building a value. The text itself is then forwarded, so number
  // formats and member order stay as the host wrote them.
  if (!Json::accept(text)) return E_INVALIDARG;
  return send_page({{"type", "post"}, {"json", text}});
}
HRESULT Webview::PostWebMessageAsString(LPCWSTR text) {
  if (!text) return E_INVALIDARG;
  // The member is named "text", where PostWebMessageAsJson uses "json"; that name alone tells the
  // driver whether to post a string or a parsed value. Empty text is allowed.
  return send_page({{"type", "post"}, {"text", narrow(text)}});
}
HRESULT Webview::get_BrowserProcessId(UINT32* value) {
  if (!value) return E_POINTER;
  if (closed_) return kClosed;
  *value = GetCurrentProcessId();
  return S_OK;
}
HRESULT Webview::get_CanGoBack(BOOL* value) {
  if (!value) return E_POINTER;
  if (closed_) return kClosed;
  *value = FALSE;
  return S_OK;
}
HRESULT Webview::get_CanGoForward(BOOL* value) {
  if (!value) return E_POINTER;
  if (closed_) return kClosed;
  *value = FALSE;
  return S_OK;
}
HRESULT Webview::GoBack() {
  return send_page({{"type", "go-back"}});
}
HRESULT Webview::GoForward() {
  return send_page({{"type", "go-forward"}});
}
HRESULT Webview::Stop() {
  return send_page({{"type", "stop"}});
}
HRESULT Webview::get_DocumentTitle(LPWSTR* title) {
  if (closed_) return kClosed;
  return copy_out(title_, title);
}
HRESULT Webview::OpenDevToolsWindow() {
  return send_page({{"type", "devtools"}});
}
HRESULT Webview::get_ContainsFullScreenElement(BOOL* value) {
  if (!value) return E_POINTER;
  if (closed_) return kClosed;
  *value = fullscreen_ ? TRUE : FALSE;
  return S_OK;
}
HRESULT Webview::AddWebResourceRequestedFilter(LPCWSTR uri,
                                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  // Contexts outside ALL to OTHER are refused. Accepted filters stay on this side and are not sent
  // to the driver; on_request tests them for each request it is asked about.
  if (!uri || context < COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
      context > COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER) {
    return E_INVALIDARG;
  }
  if (closed_) return kClosed;
  filters_.add(uri, context);
  return S_OK;
}
HRESULT Webview::RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (!uri) return E_INVALIDARG;
  if (closed_) return kClosed;
  // The outcome of the removal is not looked at, so removing a filter that was never added also
  // returns S_OK.
  filters_.remove(uri, context);
  return S_OK;
}
HRESULT Webview::AddWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
  // Besides the checks of the older call, NONE is refused, since a filter without any source kind
  // could match nothing.
  if (!uri || context < COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
      context > COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER ||
      kinds == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE) {
    return E_INVALIDARG;
  }
  if (closed_) return kClosed;
  filters_.add(uri, context, kinds);
  return S_OK;
}
HRESULT Webview::RemoveWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
  if (!uri || kinds == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE) return E_INVALIDARG;
  if (closed_) return kClosed;
  filters_.remove(uri, context, kinds);
  return S_OK;
}
HRESULT Webview::get_Environment(ICoreWebView2Environment** environment) {
  if (!environment) return E_POINTER;
  if (closed_) return kClosed;
  *environment = held(setup_.environment);
  return S_OK;
}
HRESULT Webview::get_Profile(ICoreWebView2Profile** profile) {
  if (!profile) return E_POINTER;
  if (closed_) return kClosed;
  *profile = held(static_cast<ICoreWebView2Profile*>(profile_));
  return S_OK;
}

HRESULT Webview::add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                         EventRegistrationToken* token) {
  if (closed_) return kClosed;
  return completed_.add(h, token);
}
HRESULT Webview::remove_NavigationCompleted(EventRegistrationToken token) {
  return completed_.remove(token);
}
HRESULT Webview::add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* h,
                                    EventRegistrationToken* token) {
  if (closed_) return kClosed;
  return content_loading_.add(h, token);
}
HRESULT Webview::remove_ContentLoading(EventRegistrationToken token) {
  return content_loading_.remove(token);
}
HRESULT Webview::add_SourceChanged(ICoreWebView2SourceChangedEventHandler* h,
                                   EventRegistrationToken* token) {
  if (closed_) return kClosed;
  return source_changed_.add(h, token);
}
HRESULT Webview::remove_SourceChanged(EventRegistrationToken token) {
  return source_changed_.remove(token);
}
HRESULT Webview::add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* h,
                                          EventRegistrationToken* token) {
  if (closed_) return kClosed;
  return title_changed_.add(h, token);
}
HRESULT Webview::remove_DocumentTitleChanged(EventRegistrationToken token) {
  return title_changed_.remove(token);
}

// --- Suspension ------------------------------------------------------------------------------

HRESULT Webview::TrySuspend(ICoreWebView2TrySuspendCompletedHandler* handler) {
  if (closed_) return kClosed;
  // As documented: the controller must be invisible, else the call fails with this error.
  if (visible_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  const long long id = next_id();
  // Set when the request goes out, not when the answer comes. IsSuspended is therefore TRUE at
  // once, and a Resume that comes before the answer still reaches the driver.
  suspended_ = true;
  if (handler) {
    handler->AddRef();
    await_answer(id, setup_.queue, [handler](const Json& answer) {
      // Only a result of exactly true counts as frozen. An answer without an error but with
      // another result completes with S_OK and FALSE, so handlers must look at both values.
      const bool frozen = answer.contains("result") && answer["result"] == true;
      handler->Invoke(answer.contains("error") ? E_FAIL : S_OK, frozen ? TRUE : FALSE);
      handler->Release();
    });
  }
  if (!send({{"type", "suspend"}, {"id", id}, {"webview", setup_.id}})) {
    // Nothing was asked of the driver, so the mark is taken back and a later Resume sends no line.
    suspended_ = false;
    return handler ? S_OK : kClosed;  // the pending answer reports the failure
  }
  return S_OK;
}
HRESULT Webview::Resume() {
  if (closed_) return kClosed;
  // Resuming a page that is not suspended succeeds without a line. The flag is cleared before
  // sending, so a second call is quiet as well.
  if (!suspended_) return S_OK;
  suspended_ = false;
  return send_page({{"type", "resume"}});
}
HRESULT Webview::get_IsSuspended(BOOL* value) {
  if (!value) return E_POINTER;
  *value = suspended_ ? TRUE : FALSE;
  return S_OK;
}
// Called by the controller after it has sent its "visible" line, so the driver hears that the page
// is shown before it hears "resume".
void Webview::set_visible(bool visible) {
  visible_ = visible;
  // The runtime resumes a suspended page that becomes visible.
  if (visible && suspended_) Resume();
}

namespace {

// The driver names where a request comes from; a source it does not name is the strictest one,
// which only filters with source kinds cover.
runtime::RequestSource request_source(const Json& message) {
  const std::string source = message.value("source", "");
  if (source == "page") return runtime::RequestSource::kPage;
  if (source == "shared-worker") return runtime::RequestSource::kSharedWorker;
  if (source == "service-worker") return runtime::RequestSource::kServiceWorker;
  return runtime::RequestSource::kOtherFrame;
}

}  // namespace

// The driver asks about every request of the page; as in the real runtime, only one that a
// filter covers (URL, resource context and source) is raised as an event. The driver records a
// request as seen by the host when it hears "held", which comes before any answer.
void Webview::on_request(const Json& message, const Json& id) {
  const std::wstring url = text_member(message, "url");
  // A request without a context is treated as OTHER, which a filter for ALL or OTHER can still
  // cover.
  const auto context = static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(
      number_member<int>(message, "context", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER));
  const runtime::RequestSource source = request_source(message);
  if (!filters_.covers(url, context, source)) {
    send({{"type", "continue"}, {"id", id}});
    return;
  }
  send({{"type", "held"}, {"id", id}});
  HeaderList headers;
  if (const auto it = message.find("headers"); it != message.end() && it->is_array()) {
    // A malformed entry is skipped on its own, and the rest of the headers still reach the host.
    for (const auto& pair : *it) {
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
        headers.emplace_back(widen(pair[0].get<std::string>()), widen(pair[1].get<std::string>()));
      }
    }
  }
  const std::string body = message.contains("body") && message["body"].is_string()
                               ? base64_decode(message["body"].get<std::string>())
                               : std::string();
  // The request is handed to the arguments and not released here; args is the one object this
  // function lets go of.
  auto* request = new Request(url, text_member(message, "method"), body, std::move(headers));
  auto* args = new ResourceArgs(
      request, context,
      [id](ICoreWebView2WebResourceResponse* response) {
        // The callback holds a copy of the id and nothing of this view, so an answer deferred by
        // the host can still be sent after the function has returned. No response means that the
        // page should fetch the resource itself.
        send(response ? response_line(id, response) : Json{{"type", "continue"}, {"id", id}});
      },
      runtime::source_kind(source));
  resource_.raise(static_cast<ICoreWebView2*>(this),
                  static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args));
  // Marks the end of the handlers' synchronous turn. It has to follow the raise, when it is known
  // what they set or deferred, and precede the Release.
  args->handlers_returned();
  args->Release();
}

void Webview::on_message(const Json& message) {
  // Covers lines that arrive after closing. Branches that use scripts_ after a raise test closed_
  // again, since a handler may have closed the view meanwhile.
  if (closed_) return;
  const std::string type = message.value("type", "");
  ICoreWebView2* self = this;
  const Json id = id_member(message);

  if (type == "request") {
    on_request(message, id);
  } else if (type == "message") {
    on_web_message(message);
  } else if (type == "frame-created") {
    frames_.created(self, message, setup_.queue);
  } else if (type == "frame-destroyed") {
    frames_.destroyed(message);
  } else if (message.contains("frame") &&
             (type == "navigation-starting" || type == "content-loading" ||
              type == "navigation-completed")) {
    // This test must stay ahead of the plain load branches, which have the same type names: an
    // iframe's load would otherwise raise the page's own events and release scripts waiting for
    // the top document.
    on_frame_load(type, message, id);
  } else if (type == "navigation-starting") {
    const auto navigation = number_member<UINT64>(message, "navigationId");
    auto* args =
        new NavigationArgs(text_member(message, "url"), navigation,
                           bool_member(message, "userInitiated"), bool_member(message, "redirect"));
    // Scripts the handlers run already wait for the navigation; a cancelled one lets them go.
    scripts_.navigation_started(navigation);
    navigation_.raise(self, static_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
    // Sent after the handlers have run, because the driver needs their Cancel to go on or give up.
    send({{"type", "navigation"}, {"id", id}, {"cancel", args->Cancel != FALSE}});
    // Nothing more is awaited from a cancelled navigation, so its scripts are let go here. If a
    // handler closed the view, close() has already reset them.
    if (args->Cancel && !closed_) scripts_.completed(navigation);
    args->Release();
  } else if (type == "content-loading") {
    // Comes before the raise, so a script run from a ContentLoading handler is treated as
    // belonging to the document that has just replaced the old one.
    scripts_.committed();
    auto* loading = new LoadingArgs;
    loading->IsErrorPage = bool_member(message, "isErrorPage");
    loading->NavigationId = number_member<UINT64>(message, "navigationId");
    content_loading_.raise(self, static_cast<ICoreWebView2ContentLoadingEventArgs*>(loading));
    loading->Release();
  } else if (type == "navigation-completed") {
    // A line without "success" counts as a successful load; the status numbers then default to 0.
    const bool success = bool_member(message, "success", true);
    const auto navigation = number_member<UINT64>(message, "navigationId");
    auto* args = completed_args(success, number_member<int>(message, "webErrorStatus"), navigation,
                                number_member<int>(message, "httpStatus"));
    completed_.raise(self, static_cast<ICoreWebView2NavigationCompletedEventArgs*>(args));
    args->Release();
    // The waiting scripts are let go after the handlers have seen the completion, and left alone
    // if one of them closed the view.
    if (!closed_) scripts_.completed(navigation);
  } else if (type == "source-changed") {
    const std::wstring url = text_member(message, "url");
    const bool new_document = bool_member(message, "isNewDocument", true);
    // Stored before the raise: the event arguments carry no address, so handlers call get_Source
    // and must find the new one.
    source_ = url;
    auto* args = new SourceArgs;
    args->IsNewDocument = new_document;
    source_changed_.raise(self, static_cast<ICoreWebView2SourceChangedEventArgs*>(args));
    args->Release();
  } else if (type == "title") {
    // Same order as for the source: the event has no arguments, and handlers read the title back
    // through get_DocumentTitle.
    title_ = text_member(message, "title");
    title_changed_.raise(self, static_cast<IUnknown*>(nullptr));
  } else if (type == "new-window") {
    auto* args = new NewWindowArgs(
        text_member(message, "url"), bool_member(message, "userInitiated"),
        [id](NewWindowArgs& done) {
          // Runs once the host has decided, which can be after this branch has ended if it took a
          // deferral, so the callback captures only the id.
          Json answer = {{"type", "new-window"}, {"id", id}, {"handled", done.Handled != FALSE}};
          if (ICoreWebView2* target = done.NewWindow.get()) {
            // The host may hand back one of this runtime's web views to show the new page in.
            answer["target"] = Webview::id_of(target);
          }
          send(answer);
        });
    new_window_.raise(self, static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args));
    args->handlers_returned();
    args->Release();
  } else if (type == "download") {
    const std::wstring path = text_member(message, "resultFilePath");
    auto* operation = new Download;
    operation->Uri = text_member(message, "url");
    operation->MimeType = text_member(message, "mimeType");
    // An absent size becomes -1, which stands for an unknown total; 0 would claim an empty file.
    operation->TotalBytesToReceive = number_member<INT64>(message, "totalBytes", -1);
    operation->ResultFilePath = path;
    // The path is given twice: the operation shows it, while the arguments hold the copy that a
    // host may replace. The answer sends the latter, so a changed path reaches the driver.
    auto* args = new DownloadArgs(operation, path, [id](DownloadArgs& done) {
      send({{"type", "download"},
            {"id", id},
            {"cancel", done.Cancel != FALSE},
            {"handled", done.Handled != FALSE},
            {"resultFilePath", narrow(done.ResultFilePath.c_str())}});
    });
    download_.raise(self, static_cast<ICoreWebView2DownloadStartingEventArgs*>(args));
    args->handlers_returned();
    args->Release();
  } else if (type == "process-failed") {
    // A renderer or helper process of this page failed; the page lives on (a renderer that
    // exited is replaced by a new one showing an empty page until reloaded).
    const int kind = number_member<int>(message, "kind");
    // A browser exit has kind 0 and is kept out here, as it comes through browser_failed and ends
    // the view. A line without a kind also reads as 0 and is ignored.
    if (kind < COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
        kind > COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED) {
      return;
    }
    // The page's renderer exited with its document: nothing it was loading will commit, and
    // what waited for that runs in the empty page that replaces it.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) scripts_.reset(true);
    auto* args = new ProcessFailedArgs;
    args->ProcessFailedKind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind);
    args->Reason =
        static_cast<COREWEBVIEW2_PROCESS_FAILED_REASON>(number_member<int>(message, "reason"));
    args->ExitCode = number_member<int>(message, "exitCode");
    args->ProcessDescription = text_member(message, "description");
    process_failed_.raise(self, static_cast<ICoreWebView2ProcessFailedEventArgs*>(args));
    args->Release();
  } else if (type == "page-close") {
    close_.raise(self, static_cast<IUnknown*>(nullptr));
  } else if (type == "fullscreen") {
    const bool value = bool_member(message, "value");
    // Repeated reports of the same state raise nothing, so handlers see one event per change. The
    // field is updated first because they read it through get_ContainsFullScreenElement.
    if (value != fullscreen_) {
      fullscreen_ = value;
      fullscreen_changed_.raise(self, static_cast<IUnknown*>(nullptr));
    }
  }
}

// A message from the top document reaches the web view's handlers; one from an iframe reaches only
// that frame's. A frame the driver did not announce (a frame inside an iframe) has no object to
// receive it, and its message goes nowhere.
void Webview::on_web_message(const Json& message) {
  // Stays unset unless the page posted a string, which lets the host tell a string from other
  // values; an empty string still counts as one.
  std::optional<std::wstring> text;
  if (const auto it = message.find("text"); it != message.end() && it->is_string()) {
    text = widen(it->get<std::string>());
  }
  std::wstring json = text_member(message, "json");
  // The JSON form is derived when the driver left it out: the text a"b becomes "a\"b", with quotes
  // and escape. With neither form the message is null.
  if (json.empty()) json = text ? widen(Json(narrow(text->c_str())).dump()) : L"null";
  const bool from_frame = message.contains("frame");
  Frame* frame = from_frame ? frames_.find(message) : nullptr;
  // Dropped rather than passed to the web view's handlers, which would take it for a message from
  // the top document.
  if (from_frame && !frame) return;
  auto* args = new MessageArgs(text_member(message, "url"), std::move(json), std::move(text));
  if (frame) {
    frame->message(args);
  } else {
    message_.raise(static_cast<ICoreWebView2*>(this),
                   static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
  }
  args->Release();
}

// A frame's load events reach that frame's object; one the driver never announced, or one that is
// gone, has nobody to hear them, and its navigation goes ahead.
void Webview::on_frame_load(const std::string& type, const Json& message, const Json& id) {
  Frame* frame = frames_.find(message);
  if (!frame) {
    // The driver waits for an answer to this type alone, so the other two can be dropped silently.
    // With a live frame, its navigation_starting sends the answer.
    if (type == "navigation-starting")
      send({{"type", "navigation"}, {"id", id}, {"cancel", false}});
    return;
  }
  // A handler may close the web view or have the frame destroyed, and the frame must outlast its
  // own call.
  frame->AddRef();
  if (type == "navigation-starting") {
    frame->navigation_starting(message);
  } else if (type == "content-loading") {
    frame->content_loading(message);
  } else {
    frame->navigation_completed(message);
  }
  frame->Release();
}

HRESULT Webview::add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* h,
                                  EventRegistrationToken* token) {
  if (closed_) return kClosed;
  return frames_.add_created(h, token);
}
HRESULT Webview::remove_FrameCreated(EventRegistrationToken token) {
  return frames_.remove_created(token);
}

// --- Controller ------------------------------------------------------------------------------

Controller::Controller(PageSetup setup) : setup_(std::move(setup)), webview_(new Webview(setup_)) {
  if (setup_.background) background_ = *setup_.background;
  // Until the host puts bounds, the page covers the parent's client area; open() sends these
  // numbers. An invalid parent leaves the field at its initial value.
  if (IsWindow(setup_.parent)) GetClientRect(setup_.parent, &bounds_);
  page_window_ = create_page_window(setup_.parent);
}

Controller::~Controller() {
  // The route and group callbacks hold a bare this, so both are withdrawn before anything they use
  // is torn down.
  remove_route(setup_.id);
  leave_group(group_key());
  // The host may still hold the web view after the controller has gone. Closing it first makes
  // such a leftover fail its calls instead of talking to the driver.
  webview_->close();
  webview_->Release();
  if (page_window_ && IsWindow(page_window_)) DestroyWindow(page_window_);
}

// Route and group are set up before "create" is sent, so the first line about the new page already
// has a receiver. False means that the line could not be sent; the registrations stay until Close
// or the destructor.
bool Controller::open() {
  // The route holds no reference: Close and the destructor take it away first.
  add_route(setup_.id, setup_.queue, [this](const Json& message) { on_message(message); });
  remember_window(setup_.id, setup_.parent, setup_.queue);
  join_group(setup_.group, group_key(), setup_.queue, true, [this](const GroupExit& exit) {
    // Other exits are normal endings and need no event; a failed one is passed on as
    // ProcessFailed.
    if (exit.failed) browser_failed(exit);
  });
  Json create = {
      {"type", "create"},
      {"webview", setup_.id},
      {"window",
       [&] {
         // The handle goes as hexadecimal text without a prefix: 0x1A2B becomes "1a2b". Sixteen
         // digits and the terminator fit easily.
         char text[32];
         std::snprintf(
             text, sizeof text, "%llx",
             static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(setup_.parent)));
         return std::string(text);
       }()},
      {"bounds",
       {{"x", bounds_.left},
        {"y", bounds_.top},
        {"width", bounds_.right - bounds_.left},
        {"height", bounds_.bottom - bounds_.top}}},
      {"private", setup_.in_private},
      {"profile", setup_.profile_name ? Json(narrow(setup_.profile_name->c_str())) : Json()},
      {"scriptLocale",
       setup_.script_locale ? Json(narrow(setup_.script_locale->c_str())) : Json()}};
  if (setup_.background) create["background"] = color_value(*setup_.background);
  return send(create);
}

void Controller::on_message(const Json& message) {
  if (closed_) return;
  // A handler may close and release the controller while the line is handled.
  AddRef();
  // Types not named here go to the web view, which ignores those it has no branch for.
  const std::string type = message.value("type", "");
  if (type == "focus") {
    set_focused(bool_member(message, "focused"));
  } else if (type == "key") {
    raise_accelerator_key(message, this, accelerator_keys_);
  } else if (type == "choose-menu") {
    choose_menu_line(message, setup_.parent);
  } else {
    webview_->on_message(message);
  }
  Release();
}

void Controller::set_focused(bool focused) {
  // MoveFocus and the driver's own focus line can report the same change; the comparison makes
  // that a single event.
  if (closed_ || focused == focused_) return;
  focused_ = focused;
  ICoreWebView2Controller* self = this;
  (focused ? got_focus_ : lost_focus_).raise(self, static_cast<IUnknown*>(nullptr));
}

// The shared end of the property setters that the driver hears about. They store their field
// first, so getters agree with what was sent. Like Settings::put, it does not report a failed
// send.
HRESULT Controller::setting(const char* name, Json value) {
  if (closed_) return Webview::kClosed;
  send({{"type", "setting"}, {"webview", setup_.id}, {"name", name}, {"value", std::move(value)}});
  return S_OK;
}

HRESULT Controller::get_IsVisible(BOOL* visible) {
  if (!visible) return E_POINTER;
  if (closed_) return Webview::kClosed;
  *visible = visible_ ? TRUE : FALSE;
  return S_OK;
}
HRESULT Controller::put_IsVisible(BOOL visible) {
  if (closed_) return Webview::kClosed;
  visible_ = visible != FALSE;
  // SW_SHOWNA shows the window without activating it, so making a page visible does not take the
  // focus from the host.
  if (page_window_) ShowWindow(page_window_, visible_ ? SW_SHOWNA : SW_HIDE);
  send({{"type", "visible"}, {"webview", setup_.id}, {"visible", visible_}});
  webview_->set_visible(visible_);
  return S_OK;
}
HRESULT Controller::get_Bounds(RECT* bounds) {
  if (!bounds) return E_POINTER;
  if (closed_) return Webview::kClosed;
  *bounds = bounds_;
  return S_OK;
}
HRESULT Controller::put_Bounds(RECT bounds) {
  if (closed_) return Webview::kClosed;
  // Empty rectangles are allowed and inverted ones are not. Left 10, top 20, right 110, bottom 70
  // goes out as x 10, y 20, width 100, height 50.
  if (bounds.right < bounds.left || bounds.bottom < bounds.top) return E_INVALIDARG;
  bounds_ = bounds;
  if (page_window_) {
    MoveWindow(page_window_, bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, TRUE);
  }
  send({{"type", "bounds"},
        {"webview", setup_.id},
        {"x", bounds.left},
        {"y", bounds.top},
        {"width", bounds.right - bounds.left},
        {"height", bounds.bottom - bounds.top}});
  return S_OK;
}
HRESULT Controller::get_ZoomFactor(double* zoom) {
  if (!zoom) return E_POINTER;
  if (closed_) return Webview::kClosed;
  *zoom = zoom_;
  return S_OK;
}
HRESULT Controller::put_ZoomFactor(double zoom) {
  // Written as a negation so that NaN is refused too; a test for zoom <= 0 would let it through.
  if (!(zoom > 0)) return E_INVALIDARG;
  if (closed_) return Webview::kClosed;
  zoom_ = zoom;
  return setting("ZoomFactor", zoom);
}
HRESULT Controller::SetBoundsAndZoomFactor(RECT bounds, double zoom) {
  // The steps are separate: if the zoom is refused afterwards, the new bounds are already in
  // force.
  if (const HRESULT result = put_Bounds(bounds); FAILED(result)) return result;
  return put_ZoomFactor(zoom);
}
HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  if (closed_) return Webview::kClosed;
  if (reason < COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC ||
      reason > COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS) {
    return E_INVALIDARG;
  }
  if (page_window_) SetFocus(page_window_);
  // The page takes the focus; the runtime reports it later, from its queue.
  AddRef();
  // If the host closes the controller before this runs, set_focused sees closed_ and raises
  // nothing. The reference taken above keeps the object valid until then.
  post_task(setup_.queue, [this] {
    set_focused(true);
    Release();
  });
  return S_OK;
}
HRESULT Controller::add_AcceleratorKeyPressed(
    ICoreWebView2AcceleratorKeyPressedEventHandler* handler, EventRegistrationToken* token) {
  if (closed_) return Webview::kClosed;
  return accelerator_keys_.add(handler, token);
}
HRESULT Controller::remove_AcceleratorKeyPressed(EventRegistrationToken token) {
  return accelerator_keys_.remove(token);
}
HRESULT Controller::add_GotFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                 EventRegistrationToken* token) {
  if (closed_) return Webview::kClosed;
  return got_focus_.add(handler, token);
}
HRESULT Controller::remove_GotFocus(EventRegistrationToken token) {
  return got_focus_.remove(token);
}
HRESULT Controller::add_LostFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                  EventRegistrationToken* token) {
  if (closed_) return Webview::kClosed;
  return lost_focus_.add(handler, token);
}
HRESULT Controller::remove_LostFocus(EventRegistrationToken token) {
  return lost_focus_.remove(token);
}
HRESULT Controller::get_ParentWindow(HWND* parent) {
  if (!parent) return E_POINTER;
  if (closed_) return Webview::kClosed;
  *parent = setup_.parent;
  return S_OK;
}
HRESULT Controller::put_ParentWindow(HWND parent) {
  if (closed_) return Webview::kClosed;
  // Later "choose-menu" lines look for the menu bar from this window, so the field has to follow
  // the move. The driver is not told.
  setup_.parent = parent;
  if (page_window_) SetParent(page_window_, parent);
  return S_OK;
}
HRESULT Controller::NotifyParentWindowPositionChanged() {
  return closed_ ? Webview::kClosed : S_OK;
}
HRESULT Controller::Close() {
  if (closed_) return S_OK;
  // Set first, so a call that comes back in during the teardown fails or, for a second Close,
  // returns S_OK at once.
  closed_ = true;
  // With the route gone before "close" is sent, lines already on their way no longer reach a
  // controller that is shutting down.
  remove_route(setup_.id);
  send({{"type", "close"}, {"webview", setup_.id}});
  webview_->close();
  got_focus_.clear();
  lost_focus_.clear();
  accelerator_keys_.clear();
  if (page_window_ && IsWindow(page_window_)) DestroyWindow(page_window_);
  // Cleared so that the destructor does not use a handle that the system may have given to another
  // window.
  page_window_ = nullptr;
  // The last controller of the group closing ends its browser normally.
  leave_group(group_key());
  return S_OK;
}

void Controller::browser_failed(const GroupExit& exit) {
  if (closed_) return;
  // A handler may release the controller.
  AddRef();
  // Differs from Close in sending no "close" line, since the browser has gone. The controller is
  // fully closed before the web view raises ProcessFailed, so a handler that calls Close gets S_OK
  // and nothing is done twice.
  closed_ = true;
  remove_route(setup_.id);
  got_focus_.clear();
  lost_focus_.clear();
  accelerator_keys_.clear();
  // The browser's windows went with its process.
  if (page_window_ && IsWindow(page_window_)) DestroyWindow(page_window_);
  page_window_ = nullptr;
  webview_->browser_failed(exit);
  Release();
}
HRESULT Controller::get_CoreWebView2(ICoreWebView2** webview) {
  if (!webview) return E_POINTER;
  // After closing, the out pointer is set to null as well as failing, so a host that ignores the
  // result does not use a stale pointer.
  if (closed_) {
    *webview = nullptr;
    return Webview::kClosed;
  }
  *webview = held(static_cast<ICoreWebView2*>(webview_));
  return S_OK;
}
HRESULT Controller::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) {
  if (!color) return E_POINTER;
  if (closed_) return Webview::kClosed;
  *color = background_;
  return S_OK;
}
HRESULT Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) {
  if (closed_) return Webview::kClosed;
  // The runtime takes only opaque or fully transparent backgrounds.
  if (color.A != 0 && color.A != 255) return E_INVALIDARG;
  background_ = color;
  return setting("DefaultBackgroundColor", color_value(color));
}
HRESULT Controller::get_RasterizationScale(double* scale) {
  if (!scale) return E_POINTER;
  if (closed_) return Webview::kClosed;
  *scale = scale_;
  return S_OK;
}
HRESULT Controller::put_RasterizationScale(double scale) {
  if (closed_) return Webview::kClosed;
  // As with the zoom, zero, negative values and NaN are refused before the field changes.
  if (!(scale > 0)) return E_INVALIDARG;
  scale_ = scale;
  return setting("RasterizationScale", scale);
}
HRESULT Controller::get_ShouldDetectMonitorScaleChanges(BOOL* value) {
  if (!value) return E_POINTER;
  if (closed_) return Webview::kClosed;
  *value = detect_scale_ ? TRUE : FALSE;
  return S_OK;
}
HRESULT Controller::put_ShouldDetectMonitorScaleChanges(BOOL value) {
  if (closed_) return Webview::kClosed;
  // Any nonzero BOOL counts as true, so a host that puts 5 reads back TRUE, and the driver
  // receives a JSON boolean.
  detect_scale_ = value != FALSE;
  return setting("ShouldDetectMonitorScaleChanges", detect_scale_);
}
HRESULT Controller::get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* mode) {
  if (!mode) return E_POINTER;
  if (closed_) return Webview::kClosed;
  *mode = bounds_mode_;
  return S_OK;
}
HRESULT Controller::put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE mode) {
  if (closed_) return Webview::kClosed;
  bounds_mode_ = mode;
  // Sent as the enumeration's number, unlike the color scheme, which travels as a name.
  return setting("BoundsMode", static_cast<int>(mode));
}
HRESULT Controller::get_AllowExternalDrop(BOOL* value) {
  if (!value) return E_POINTER;
  if (closed_) return Webview::kClosed;
  *value = external_drop_ ? TRUE : FALSE;
  return S_OK;
}
HRESULT Controller::put_AllowExternalDrop(BOOL value) {
  if (closed_) return Webview::kClosed;
  external_drop_ = value != FALSE;
  return setting("AllowExternalDrop", external_drop_);
}

}  // namespace tessary::testing::forwarding
