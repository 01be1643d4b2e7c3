// Checks the forwarding runtime's own promises with a page in Chromium, found through the
// program's loader: events and completions arrive on the thread that created the controller and
// never inside a call into the runtime, nor while another handler runs (also when that handler
// pumps messages itself); a request answered at once, one answered through a deferral and one
// left unanswered (it goes on to the network); a script registered for new documents runs before
// the page's own, but only in documents created after its completion; web messages both ways
// with the posting document's address; ExecuteScript's JSON result. Prints "ok ..." / "FAIL ..."
// lines; status 0 when all hold.
#include <windows.h>
// windows.h first.
#include <shlwapi.h>

#include <cstdio>
#include <functional>
#include <string>

#include "host/win32/com_ptr.hpp"
#include "host/win32/loader.hpp"

using namespace tessary::host::win32;
using namespace tessary::host::wv2;

namespace {

DWORD g_thread = 0;
bool g_inside = false;  // a call into the runtime is running
int g_handlers = 0;     // handlers on the stack
int g_misplaced = 0;    // handlers run on another thread or inside a call
int g_reentered = 0;    // handlers run while another one was on the stack
int g_failed = 0;

void report(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failed;
}

// Every handler starts here and holds the result until it returns.
struct Entered {
  Entered() {
    if (g_inside || GetCurrentThreadId() != g_thread) ++g_misplaced;
    if (g_handlers > 0) ++g_reentered;
    ++g_handlers;
  }
  ~Entered() { --g_handlers; }
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;
};

// Every call into the runtime goes through here.
HRESULT call(const std::function<HRESULT()>& f) {
  g_inside = true;
  const HRESULT result = f();
  g_inside = false;
  return result;
}

std::string narrow(const wchar_t* text) {
  if (!text) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

bool pump_until(const std::function<bool()>& done, DWORD seconds) {
  const ULONGLONG deadline = GetTickCount64() + seconds * 1000ull;
  MSG message{};
  while (!done()) {
    if (GetTickCount64() > deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

constexpr char kPage[] = R"(<!doctype html><meta charset="utf-8"><title>check</title>
<script>
  const early = typeof window.__early;
  chrome.webview.addEventListener('message', (e) => chrome.webview.postMessage('echo:' + JSON.stringify(e.data)));
  Promise.all([
    fetch('/now').then((r) => r.text()),
    fetch('/later').then((r) => r.text()),
    fetch('/net').then(() => 'answered', () => 'network error'),
  ]).then(([now, later, net]) => chrome.webview.postMessage(JSON.stringify({ early, now, later, net })));
</script>)";

// Loaded before the script registration completes: it runs without the script.
constexpr char kFirstPage[] = R"(<!doctype html><meta charset="utf-8"><title>first</title>
<script>chrome.webview.postMessage('first:' + typeof window.__early);</script>)";

void respond(ICoreWebView2Environment* environment,
             ICoreWebView2WebResourceRequestedEventArgs* args, const std::string& body,
             const wchar_t* type) {
  IStream* stream =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const std::wstring headers = std::wstring(L"Content-Type: ") + type + L"\r\n";
  call([&] {
    return environment->CreateWebResourceResponse(stream, 200, L"OK", headers.c_str(),
                                                  response.put());
  });
  call([&] { return args->put_Response(response.get()); });
  stream->Release();
}

}  // namespace

int main() {
  g_thread = GetCurrentThreadId();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ForwardingCheck";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"forwarding check", WS_OVERLAPPEDWINDOW, 0, 0,
                                800, 600, nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(window, SW_SHOW);

  ComPtr<ICoreWebView2Environment> environment;
  HRESULT outcome = E_PENDING;
  auto environment_done = EnvironmentCompleted::make([&](HRESULT r, ICoreWebView2Environment* e) {
    const Entered entered;
    outcome = r;
    if (e) {
      e->AddRef();
      environment = ComPtr<ICoreWebView2Environment>::adopt(e);
    }
    return S_OK;
  });
  call([&] { return create_environment(L"C:\\forwarding-check", nullptr, environment_done); });
  pump_until([&] { return outcome != E_PENDING; }, 60);
  report(environment && SUCCEEDED(outcome), "the environment is created through the loader");
  if (!environment) return 1;

  ComPtr<ICoreWebView2Controller> controller;
  outcome = E_PENDING;
  auto controller_done = ControllerCompleted::make([&](HRESULT r, ICoreWebView2Controller* c) {
    const Entered entered;
    outcome = r;
    if (c) {
      c->AddRef();
      controller = ComPtr<ICoreWebView2Controller>::adopt(c);
    }
    return S_OK;
  });
  call([&] { return environment->CreateCoreWebView2Controller(window, controller_done.get()); });
  report(outcome == E_PENDING, "the controller's completion does not run inside the call");
  pump_until([&] { return outcome != E_PENDING; }, 60);
  report(controller && SUCCEEDED(outcome), "the controller is created");
  if (!controller) return 1;
  ComPtr<ICoreWebView2> webview;
  call([&] { return controller->get_CoreWebView2(webview.put()); });

  std::string first_message, first_source, echo, without_script;
  EventRegistrationToken token{};
  auto on_request = WebResourceRequested::make(
      [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        const Entered entered;
        ComPtr<ICoreWebView2WebResourceRequest> request;
        call([&] { return args->get_Request(request.put()); });
        CoTaskString uri;
        call([&] { return request->get_Uri(uri.put()); });
        const std::string url = narrow(uri.get());
        if (url == "http://check.localhost/first") {
          respond(environment.get(), args, kFirstPage, L"text/html");
        } else if (url == "http://check.localhost/page") {
          respond(environment.get(), args, kPage, L"text/html");
        } else if (url == "http://check.localhost/now") {
          respond(environment.get(), args, "now", L"text/plain");
        } else if (url == "http://check.localhost/later") {
          ComPtr<ICoreWebView2Deferral> deferral;
          call([&] { return args->GetDeferral(deferral.put()); });
          args->AddRef();
          auto held = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::adopt(args);
          // Answered from a later turn of the loop, as a shell answering from another thread does.
          static std::function<void()> later;
          later = [&environment, held, deferral] {
            respond(environment.get(), held.get(), "later", L"text/plain");
            call([&] { return deferral->Complete(); });
          };
          SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            if (later) std::exchange(later, nullptr)();
          });
        }
        return S_OK;
      });
  call([&] { return webview->add_WebResourceRequested(on_request.get(), &token); });
  auto on_message =
      WebMessageReceived::make([&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        const Entered entered;
        CoTaskString text, source;
        call([&] { return args->TryGetWebMessageAsString(text.put()); });
        call([&] { return args->get_Source(source.put()); });
        const std::string message = narrow(text.get());
        if (message.rfind("echo:", 0) == 0) {
          echo = message;
        } else if (message.rfind("first:", 0) == 0) {
          without_script = message;
        } else if (first_message.empty()) {
          first_message = message;
          first_source = narrow(source.get());
        }
        return S_OK;
      });
  call([&] { return webview->add_WebMessageReceived(on_message.get(), &token); });
  call([&] {
    return webview->AddWebResourceRequestedFilter(L"http://check.localhost/*",
                                                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  });
  std::string script_id;
  auto script_added = ScriptAdded::make([&](HRESULT, LPCWSTR id) {
    const Entered entered;
    script_id = narrow(id);
    return S_OK;
  });
  call([&] {
    return webview->AddScriptToExecuteOnDocumentCreated(L"window.__early = 'set';",
                                                        script_added.get());
  });
  call([&] { return controller->put_Bounds(RECT{0, 0, 800, 600}); });
  // Navigating without waiting for the registration: that document is made before it is ready.
  call([&] { return webview->Navigate(L"http://check.localhost/first"); });
  report(script_id.empty(), "the script registration does not complete inside the call");
  pump_until([&] { return !without_script.empty() && !script_id.empty(); }, 90);
  report(!script_id.empty(), "the script registration completes with an id");
  report(without_script == "first:undefined",
         "a document navigated to before the registration completed runs without the script (" +
             without_script + ")");
  call([&] { return webview->Navigate(L"http://check.localhost/page"); });

  pump_until([&] { return !first_message.empty(); }, 90);
  report(first_source == "http://check.localhost/page",
         "a web message carries the posting document's address (" + first_source + ")");
  report(first_message == R"({"early":"string","now":"now","later":"later","net":"network error"})",
         "script before the page's own; answered now, through a deferral, and left to the "
         "network (" +
             first_message + ")");

  call([&] { return webview->PostWebMessageAsJson(L"{\"x\":[1,\"two\"]}"); });
  pump_until([&] { return !echo.empty(); }, 30);
  report(echo == R"(echo:{"x":[1,"two"]})",
         "a posted JSON message reaches the page (" + echo + ")");

  std::string result;
  auto executed = ScriptExecuted::make([&](HRESULT, LPCWSTR json) {
    const Entered entered;
    result = narrow(json);
    return S_OK;
  });
  call([&] { return webview->ExecuteScript(L"({ answer: 6 * 7 })", executed.get()); });
  report(result.empty(), "ExecuteScript's completion does not run inside the call");
  pump_until([&] { return !result.empty(); }, 30);
  report(result == R"({"answer":42})",
         "ExecuteScript completes with the JSON result (" + result + ")");

  // A handler that pumps messages itself (a modal dialog, a nested loop): what the runtime has
  // to deliver in the meantime (the completion of a call made inside it, the page's answer to a
  // message posted from it) waits until the handler returns.
  std::string inner;
  echo.clear();
  bool inner_inside = false;
  bool outer_done = false;
  auto inner_executed = ScriptExecuted::make([&](HRESULT, LPCWSTR json) {
    const Entered entered;
    inner = narrow(json);
    return S_OK;
  });
  auto outer_executed = ScriptExecuted::make([&](HRESULT, LPCWSTR) {
    const Entered entered;
    call([&] { return webview->ExecuteScript(L"'inner'", inner_executed.get()); });
    call([&] { return webview->PostWebMessageAsJson(L"\"nested\""); });
    // Long enough for both to have come back many times over; nothing may arrive.
    pump_until([&] { return !inner.empty() || !echo.empty(); }, 3);
    inner_inside = !inner.empty() || !echo.empty();
    outer_done = true;
    return S_OK;
  });
  call([&] { return webview->ExecuteScript(L"'outer'", outer_executed.get()); });
  pump_until([&] { return outer_done && !inner.empty() && !echo.empty(); }, 30);
  report(outer_done && !inner_inside,
         "while a handler pumps messages, no completion or event of the runtime runs inside it");
  report(inner == "\"inner\"" && echo == "echo:\"nested\"",
         "they run after the handler returns (" + inner + ", " + echo + ")");
  report(g_reentered == 0,
         "no handler ran while another was on the stack (" + std::to_string(g_reentered) + " did)");

  report(g_misplaced == 0,
         "every handler ran on the creating thread, outside calls into the "
         "runtime (" +
             std::to_string(g_misplaced) + " did not)");
  call([&] { return controller->Close(); });
  DestroyWindow(window);
  return g_failed == 0 ? 0 : 1;
}
