// The environment and the client library's entry point: connects to the driver, reports the
// options, and makes controllers whose pages the driver opens.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwctype>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tests/windows/forwarding_runtime/browser_group.hpp"
#include "tests/windows/forwarding_runtime/connection.hpp"
#include "tests/windows/forwarding_runtime/event_args.hpp"
#include "tests/windows/forwarding_runtime/event_list.hpp"
#include "tests/windows/forwarding_runtime/thread_queue.hpp"
#include "tests/windows/forwarding_runtime/webview.hpp"
#include "tests/windows/runtime_common/com_object.hpp"
#include "tests/windows/runtime_common/resources.hpp"

namespace tessary::testing::forwarding {

using runtime::co_copy;
using runtime::held;
using runtime::narrow;
using runtime::parse_header_block;
using runtime::read_stream;
using runtime::Request;
using runtime::Response;
using runtime::Stub;
using runtime::widen;

namespace {

// Answered as it stands by get_BrowserVersionString; the driver is not asked, so the value does
// not follow the browser it runs.
constexpr wchar_t kBrowserVersion[] = L"143.0.3650.58";

// Gives the caller a copy of its own, to be released with CoTaskMemFree as create() does with the
// profile name. Only a null copy is an error; an empty text is a normal answer.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = co_copy(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Storage for what a host sets before it asks for a controller. The optional members keep "not
// set" apart from a value, while their getters answer a default: an empty string for the texts,
// opaque white for the colour. create() goes through the interfaces for everything but the
// background, which it takes from the field.
class ControllerOptions final
    : public Object<Stub<ICoreWebView2ControllerOptions4>, ICoreWebView2ControllerOptions,
                    ICoreWebView2ControllerOptions2, ICoreWebView2ControllerOptions3,
                    ICoreWebView2ControllerOptions4> {
 public:
  HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) override {
    return copy_out(profile_name.value_or(L""), value);
  }
  HRESULT STDMETHODCALLTYPE put_ProfileName(LPCWSTR value) override {
    // Null and the empty string both mean "not set", so create() then leaves the page's profile
    // name at its default.
    if (value && *value) {
      profile_name = value;
    } else {
      profile_name.reset();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) override {
    if (!value) return E_POINTER;
    *value = in_private ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) override {
    // Any non-zero BOOL counts as set, and the getter answers it as exactly TRUE.
    in_private = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ScriptLocale(LPWSTR* value) override {
    return copy_out(script_locale.value_or(L""), value);
  }
  HRESULT STDMETHODCALLTYPE put_ScriptLocale(LPCWSTR value) override {
    if (value && *value) {
      script_locale = value;
    } else {
      script_locale.reset();
    }
    return S_OK;
  }
  // An unset colour reads as white here but stays unset in the field, which is what create()
  // passes on.
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override {
    if (!value) return E_POINTER;
    *value = background.value_or(COREWEBVIEW2_COLOR{255, 255, 255, 255});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
    background = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowHostInputProcessing(BOOL* value) override {
    if (!value) return E_POINTER;
    *value = host_input ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowHostInputProcessing(BOOL value) override {
    host_input = value != FALSE;
    return S_OK;
  }

  bool in_private = false;
  bool host_input = false;
  std::optional<std::wstring> profile_name;
  std::optional<std::wstring> script_locale;
  std::optional<COREWEBVIEW2_COLOR> background;
};

// Source of page ids. It is incremented before use, so the first page is "1", and it is shared by
// all environments of the process, so their pages never get the same id.
std::atomic<int> g_pages{0};
// Numbers the environments for their browser group keys: "environment 1", then "environment 2".
std::atomic<int> g_environments{0};

// The browser process of a user data folder, as far as options go: the options it was started
// with, held by every environment on the folder. Another environment on the folder must bring
// the same options while one lives; the process ends with the last one.
struct FolderProcess {
  // The options record without its type, folders and target version, compared as a whole by
  // join_folder.
  Json options;
  // Places taken, which includes environments still to be made: the entry point joins before it
  // posts the task that constructs one.
  int environments = 0;
};
// Guards g_folders; join_folder and leave_folder each hold it for their whole body.
std::mutex g_folders_mutex;
std::map<std::wstring, FolderProcess> g_folders;

// Brings spellings of one folder to one key: "C:/Data/App/" loses its trailing slash, then becomes
// "c:\data\app", the same as for "C:\Data\App". The work is on the text alone, so a relative path
// and its absolute form stay different keys.
std::wstring folder_key(const std::wstring& folder) {
  std::wstring key = folder;
  while (!key.empty() && (key.back() == L'\\' || key.back() == L'/')) key.pop_back();
  for (auto& c : key) c = c == L'/' ? L'\\' : static_cast<wchar_t>(towlower(c));
  return key;
}

// Takes a place on the folder's browser process; false when it runs with other options.
bool join_folder(const std::wstring& key, const Json& options) {
  std::lock_guard lock(g_folders_mutex);
  // An existing entry is left as it is, so the first environment's options become the folder's and
  // later ones are measured against them. The count starts at 0 because the increment below serves
  // both cases: the first caller makes it 1, a second with equal options 2, and a refused one
  // changes nothing.
  auto [it, fresh] = g_folders.try_emplace(key, FolderProcess{options, 0});
  if (!fresh && it->second.options != options) return false;
  ++it->second.environments;
  return true;
}

void leave_folder(const std::wstring& key) {
  std::lock_guard lock(g_folders_mutex);
  const auto it = g_folders.find(key);
  // Erasing the entry with its last place lets the next environment on the folder bring different
  // options. An unknown key is ignored.
  if (it != g_folders.end() && --it->second.environments <= 0) g_folders.erase(it);
}

// What the host holds after the entry point succeeds: it makes controllers, requests and
// responses, and tells its handlers when its browser group exits. The constructor does not take
// the folder place itself; the destructor gives it back, so each construction needs one successful
// join_folder with the same key beforehand.
class Environment final
    : public Object<Stub<ICoreWebView2Environment10>, ICoreWebView2Environment,
                    ICoreWebView2Environment2, ICoreWebView2Environment3, ICoreWebView2Environment4,
                    ICoreWebView2Environment5, ICoreWebView2Environment6, ICoreWebView2Environment7,
                    ICoreWebView2Environment8, ICoreWebView2Environment9,
                    ICoreWebView2Environment10> {
 public:
  // Holds its place on the folder's browser process (join_folder) until it goes, and belongs to
  // the browser group of the driver's Chromium that lives when it is made.
  Environment(std::wstring folder, std::wstring key, HWND queue)
      : folder_(std::move(folder)),
        key_(std::move(key)),
        queue_(queue),
        group_key_("environment " + std::to_string(++g_environments)) {
    // Done in the body because join() passes on queue_ and group_key_, which must be set by then.
    join(current_group());
  }
  ~Environment() override {
    // The callback given to join_group holds a plain `this`, without a reference, so it has to be
    // withdrawn before the object goes.
    leave_group(group_key_);
    leave_folder(key_);
  }

  HRESULT STDMETHODCALLTYPE
  add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                           EventRegistrationToken* token) override {
    return exited_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) override {
    return exited_.remove(token);
  }

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    // Null options mean the defaults: create() skips its whole options block.
    return create(parent, nullptr, handler);
  }
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override {
    if (!options) return E_POINTER;
    *options = new ControllerOptions();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
      HWND parent, ICoreWebView2ControllerOptions* options,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    return create(parent, options, handler);
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    if (!response) return E_POINTER;
    *response = new Response(content, status, reason ? reason : L"",
                             parse_header_block(headers ? headers : L""));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream* content, LPCWSTR headers,
                           ICoreWebView2WebResourceRequest** request) override {
    if (!request || !uri || !method) return E_INVALIDARG;
    std::string body;
    // The body is read now, so the request is built from text and not from the caller's stream; a
    // null stream gives an empty body.
    if (content) body = read_stream(content);
    *request = new Request(uri, method, body, parse_header_block(headers ? headers : L""));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* value) override {
    return copy_out(kBrowserVersion, value);
  }
  HRESULT STDMETHODCALLTYPE get_UserDataFolder(LPWSTR* value) override {
    return copy_out(folder_, value);
  }

 private:
  // Failures found before the controller is made are returned directly, and the handler is then
  // not called. From there on the call returns S_OK and the outcome, good or bad, reaches the
  // handler later through a posted task.
  HRESULT create(HWND parent, ICoreWebView2ControllerOptions* options,
                 ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    if (!handler) return E_POINTER;
    // A browser process that failed leaves its environment dead: only a new one recovers.
    if (group_failed(group_)) return Webview::kClosed;
    if (!IsWindow(parent)) return E_INVALIDARG;
    // A group that ended normally (its last web view closed) is followed by a new browser.
    if (group_ != current_group()) join(current_group());
    PageSetup setup;
    setup.parent = parent;
    // The calling thread's queue, which need not be queue_, the one given to the environment; the
    // completion is posted to it.
    setup.queue = current_thread_queue();
    if (!setup.queue) return HRESULT_FROM_WIN32(GetLastError());
    setup.user_data_folder = folder_;
    setup.environment = this;
    setup.group = group_;
    if (options) {
      BOOL in_private = FALSE;
      // The options may be the host's own implementation, so each answer is checked, and one that
      // fails leaves the default in `setup`.
      if (SUCCEEDED(options->get_IsInPrivateModeEnabled(&in_private))) {
        setup.in_private = in_private != FALSE;
      }
      LPWSTR name = nullptr;
      if (SUCCEEDED(options->get_ProfileName(&name)) && name && *name) setup.profile_name = name;
      // Runs whether or not the name was used; CoTaskMemFree accepts null.
      CoTaskMemFree(name);
      void* raw = nullptr;
      // The locale belongs to the second version of the interface, so an object without that
      // version simply brings none.
      if (SUCCEEDED(options->QueryInterface(kIid<ICoreWebView2ControllerOptions2>, &raw)) && raw) {
        auto* two = static_cast<ICoreWebView2ControllerOptions2*>(raw);
        LPWSTR locale = nullptr;
        if (SUCCEEDED(two->get_ScriptLocale(&locale)) && locale && *locale) {
          setup.script_locale = locale;
        }
        CoTaskMemFree(locale);
        two->Release();
      }
      // Read from the class, since the interface's getter answers white for an unset colour and
      // would lose the difference. An options object of another class brings no background.
      if (auto* ours = dynamic_cast<ControllerOptions*>(options)) {
        setup.background = ours->background;
      }
    }
    setup.id = std::to_string(++g_pages);
    // The reference from `new` belongs to the posted task, which releases it after the handler
    // ran. A host that wants to keep the controller must add its own during Invoke.
    auto* controller = new Controller(setup);
    const bool opened = controller->open();
    // Keeps the handler alive until the task has run; the task's last line gives this reference
    // back.
    handler->AddRef();
    post_task(setup.queue, [handler, controller, opened] {
      if (opened) {
        handler->Invoke(S_OK, controller);
      } else {
        controller->Close();
        handler->Invoke(HRESULT_FROM_WIN32(ERROR_CONNECTION_ABORTED), nullptr);
      }
      controller->Release();
      handler->Release();
    });
    return S_OK;
  }

  // Registers for the exit of `group` under this environment's key. The constructor calls it
  // first, and create() again when the current group has changed.
  void join(int group) {
    group_ = group;
    join_group(group, group_key_, queue_, false, [this](const GroupExit& exit) {
      // The environment may be released by a handler.
      AddRef();
      auto* args = new BrowserExitedArgs;
      args->BrowserProcessExitKind = exit.failed ? COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED
                                                 : COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL;
      // The id of the process this library is loaded in, the same one the "hello" line carries.
      args->BrowserProcessId = GetCurrentProcessId();
      ICoreWebView2Environment* self = this;
      exited_.raise(self, static_cast<ICoreWebView2BrowserProcessExitedEventArgs*>(args));
      args->Release();
      Release();
    });
  }

  std::wstring folder_;
  std::wstring key_;
  HWND queue_;
  std::string group_key_;
  int group_ = 0;
  EventList<ICoreWebView2BrowserProcessExitedEventHandler> exited_;
};

// Returns a counted reference the caller must release, or null when there is no object or it lacks
// the interface.
template <typename Interface>
Interface* query(IUnknown* object) {
  void* raw = nullptr;
  if (!object || FAILED(object->QueryInterface(kIid<Interface>, &raw))) return nullptr;
  return static_cast<Interface*>(raw);
}

// Whatever the options object answers, for the record; members it does not answer stay out.
Json options_record(IUnknown* options, PCWSTR folder) {
  Json record = {{"type", "environment"}, {"userDataFolder", narrow(folder)}};
  wchar_t module[MAX_PATH] = {};
  HMODULE self = nullptr;
  // Finds the module by an address inside it, which works whatever file it was loaded from. The
  // flag leaves its reference count alone, so there is nothing to free.
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&options_record), &self);
  if (GetModuleFileNameW(self, module, MAX_PATH) > 0) {
    std::wstring path = module;
    // Keeps what precedes the last separator: "C:\rt\client.dll" gives "C:\rt".
    record["browserExecutableFolder"] = narrow(path.substr(0, path.find_last_of(L"\\/")).c_str());
  }
  // A getter that succeeds with a null text is recorded as JSON null, while one that fails leaves
  // the name out, so the two can be told apart in the record.
  auto text = [&](const char* name, auto get) {
    LPWSTR value = nullptr;
    if (SUCCEEDED(get(&value))) record[name] = value ? Json(narrow(value)) : Json();
    CoTaskMemFree(value);
  };
  auto flag = [&](const char* name, auto get) {
    BOOL value = FALSE;
    if (SUCCEEDED(get(&value))) record[name] = value != FALSE;
  };
  // Each options interface is queried on its own, because an object may implement some and not
  // others.
  if (auto* base = query<ICoreWebView2EnvironmentOptions>(options)) {
    text("arguments", [&](auto* v) { return base->get_AdditionalBrowserArguments(v); });
    text("language", [&](auto* v) { return base->get_Language(v); });
    text("targetVersion", [&](auto* v) { return base->get_TargetCompatibleBrowserVersion(v); });
    flag("allowSingleSignOn",
         [&](auto* v) { return base->get_AllowSingleSignOnUsingOSPrimaryAccount(v); });
    base->Release();
  }
  if (auto* two = query<ICoreWebView2EnvironmentOptions2>(options)) {
    flag("exclusiveUserDataFolderAccess",
         [&](auto* v) { return two->get_ExclusiveUserDataFolderAccess(v); });
    two->Release();
  }
  if (auto* three = query<ICoreWebView2EnvironmentOptions3>(options)) {
    flag("customCrashReporting",
         [&](auto* v) { return three->get_IsCustomCrashReportingEnabled(v); });
    three->Release();
  }
  if (auto* five = query<ICoreWebView2EnvironmentOptions5>(options)) {
    flag("trackingPrevention", [&](auto* v) { return five->get_EnableTrackingPrevention(v); });
    five->Release();
  }
  if (auto* six = query<ICoreWebView2EnvironmentOptions6>(options)) {
    flag("extensions", [&](auto* v) { return six->get_AreBrowserExtensionsEnabled(v); });
    six->Release();
  }
  if (auto* eight = query<ICoreWebView2EnvironmentOptions8>(options)) {
    COREWEBVIEW2_SCROLLBAR_STYLE style{};
    if (SUCCEEDED(eight->get_ScrollBarStyle(&style)))
      record["scrollBarStyle"] = static_cast<int>(style);
    eight->Release();
  }
  return record;
}

}  // namespace

}  // namespace tessary::testing::forwarding

using namespace tessary::testing::forwarding;

// A null handler or a missing queue is returned at once. Every later outcome, a refused folder or
// a failed connection included, goes to the handler from a posted task while the call itself
// returns S_OK.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        bool, int, PCWSTR user_data_folder, IUnknown* options,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (!handler) return E_POINTER;
  HWND queue = current_thread_queue();
  if (!queue) return HRESULT_FROM_WIN32(GetLastError());
  // One "hello" per process, however many environments are made. It is set only once connected, so
  // a failed attempt does not use it up.
  static bool greeted = false;
  std::string error;
  HRESULT outcome = S_OK;
  if (connect_driver(error)) {
    if (!greeted) {
      greeted = true;
      send({{"type", "hello"}, {"pid", GetCurrentProcessId()}});
    }
    Json record = options_record(options, user_data_folder);
    // What the browser process is started with; the folders and the version the program asks
    // for are not among them.
    Json started = record;
    for (const char* name :
         {"type", "userDataFolder", "browserExecutableFolder", "targetVersion"}) {
      started.erase(name);
    }
    // The place is taken here and not in the posted task, so two calls in a row are checked
    // against each other before either environment exists.
    if (!join_folder(folder_key(user_data_folder ? user_data_folder : L""), started)) {
      record["refused"] = true;
      std::fprintf(stderr,
                   "forwarding runtime: the user data folder is in use with other options\n");
      outcome = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    // Sent for a refused environment too, then with "refused" in it.
    send(record);
  } else {
    std::fprintf(stderr, "forwarding runtime: %s\n", error.c_str());
    outcome = HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED);
  }
  // A copy, because the caller's string need not outlive this call and the task runs later.
  const std::wstring folder = user_data_folder ? user_data_folder : L"";
  handler->AddRef();
  post_task(queue, [handler, outcome, folder] {
    if (SUCCEEDED(outcome)) {
      // folder_key gives the same key that was joined above, so the destructor leaves the right
      // folder.
      auto* environment = new Environment(folder, folder_key(folder), current_thread_queue());
      handler->Invoke(S_OK, environment);
      // Gives up the creation reference. If the handler kept none, the environment ends here and
      // its folder place is free again.
      environment->Release();
    } else {
      handler->Invoke(outcome, nullptr);
    }
    handler->Release();
  });
  return S_OK;
}
