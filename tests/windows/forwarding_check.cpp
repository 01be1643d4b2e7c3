// Checks the forwarding runtime's own promises with a page in Chromium, found through the
// program's loader: events and completions arrive on the thread that created the controller and
// never inside a call into the runtime, nor while another handler runs (also when that handler
// pumps messages itself); a request answered at once, one answered through a deferral and one
// left unanswered (it goes on to the network); a script registered for new documents runs before
// the page's own, but only in documents created after its completion; web messages both ways
// with the posting document's address; ExecuteScript's JSON result; messages that keep their
// type, iframes with their own message and load events (a script run after a frame's
// NavigationStarting reaches its new document, or the one that stays when nothing commits), the
// results of finished loads, one set of options per user data folder, and process failures
// produced in Chromium (a renderer crash, a page that stops answering, the browser process
// crashing) reported as the runtime reports them, a dead web view's calls failing, and a new
// environment getting a new browser. Prints "ok ..." / "FAIL ..." lines; status 0 when all hold.
#include <windows.h>
// windows.h first.
#include <shlwapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/win32/webview2/com_ptr.hpp"
#include "host/win32/webview/environment_options.hpp"
#include "host/win32/webview2/loader.hpp"
#include "host/win32/webview2/webview2_abi.hpp"

using namespace tessary::host::win32;
using namespace tessary::host::wv2;

namespace {

// Set at the top of main, before the first call into the runtime. Entered compares the running
// thread with it, so a handler that ran while it was still 0 would be counted as misplaced.
DWORD g_thread = 0;
bool g_inside = false;  // a call into the runtime is running
int g_handlers = 0;     // handlers on the stack
int g_misplaced = 0;    // handlers run on another thread or inside a call
int g_reentered = 0;    // handlers run while another one was on the stack
// Raised by report for each check that does not hold; main turns a count above zero into exit
// status 1.
int g_failed = 0;

// Prints one result line and flushes it at once, so the lines so far are not lost in a buffer if
// the program hangs or dies in a later check. A failed check is only counted, and the run goes on.
void report(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failed;
}

// Every handler starts here and holds the result until it returns.
struct Entered {
  Entered() {
    // Reads g_inside, which call holds true while the runtime is running. A handler started from
    // within such a call, or on a thread other than the one main recorded, therefore adds one
    // here.
    if (g_inside || GetCurrentThreadId() != g_thread) ++g_misplaced;
    // Tested before this handler adds itself to g_handlers: any value above 0 then means that
    // another handler is still on the stack. After the increment the test would be true for every
    // handler.
    if (g_handlers > 0) ++g_reentered;
    ++g_handlers;
  }
  ~Entered() { --g_handlers; }
  // A copy would run the destructor a second time and take g_handlers below the number of handlers
  // really on the stack, so copying is ruled out.
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;
};

// Every call into the runtime goes through here.
HRESULT call(const std::function<HRESULT()>& f) {
  // This is a flag and not a counter, so calls must not nest: the inner one would clear it while
  // the outer one is still running. Keep `f` down to the runtime call itself, with no message
  // pumping in it, or handlers that come at the right time would count as misplaced.
  g_inside = true;
  const HRESULT result = f();
  g_inside = false;
  return result;
}

// Turns UTF-16 into UTF-8, and null into an empty string, so getters that left their text unset
// can be passed straight in.
std::string narrow(const wchar_t* text) {
  if (!text) return {};
  // A length of -1 makes the count include the terminating null. For L"ok" n is 3, so the string
  // gets 2 characters. A failed conversion gives 0, and an empty text gives 1; both end as an
  // empty string.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
  // Writes n bytes, one more than out.size(). The last is the null, which lands on the string's
  // own terminator.
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// Runs the thread's message loop until `done` holds or the time is up. Completions and events
// reach this thread through its messages, so every wait in the program has to go through here; a
// plain sleep would wait for something that cannot arrive. Returns false on a timeout, which most
// callers ignore because the report that follows then fails.
bool pump_until(const std::function<bool()>& done, DWORD seconds) {
  // The ull suffix makes the product 64 bits wide, so a large number of seconds does not wrap at
  // 32 bits.
  const ULONGLONG deadline = GetTickCount64() + seconds * 1000ull;
  MSG message{};
  // `done` is asked before the deadline is looked at, so a condition that came true during the
  // last round still counts as success even if the time has passed.
  while (!done()) {
    if (GetTickCount64() > deadline) return false;
    // Wakes on any new input, or after 100 ms, so that the deadline is looked at even when no
    // message comes.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    // Empties the whole queue before `done` is asked again. Several handlers can therefore run
    // after the condition became true, and callers that compare exact counts see those extra
    // events too.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

// A completion handler that records its result and keeps the object it brings (an environment,
// a controller).
template <typename Completed, typename Made>
auto keeping(HRESULT& outcome, ComPtr<Made>& kept) {
  // Both variables are captured by reference and must still exist when the completion comes.
  // Callers set `outcome` to E_PENDING first and pump until it has changed, which is how they tell
  // that the handler has run.
  return Completed::make([&outcome, &kept](HRESULT result, Made* made) {
    const Entered in_handler;
    outcome = result;
    if (made) {
      // The caller of the handler owns the reference behind `made` and may drop it once the
      // handler returns. The kept pointer therefore takes a reference of its own first, and adopt
      // takes that one over.
      made->AddRef();
      kept = ComPtr<Made>::adopt(made);
    }
    return S_OK;
  });
}

// A completion handler that keeps the text it brings (a script's result or id).
template <typename Completed>
auto keeping_text(std::string& text) {
  // The HRESULT is dropped, so a completion that brings null or an empty text leaves `text` empty.
  // Callers that wait for a text that is not empty see this as a timeout.
  return Completed::make([&text](HRESULT, LPCWSTR value) {
    const Entered in_handler;
    text = narrow(value);
    return S_OK;
  });
}

// The closing message gathers every answer in one JSON string, and main compares it character by
// character, so the order of the keys early, now, later, net matters. The '/net' request turns
// into 'network error' when it cannot connect; a web server on port 80 of the local machine would
// make it 'answered'. The image counts as done whether it loads or fails, since only its request
// is of interest.
constexpr char kPage[] = R"(<!doctype html><meta charset="utf-8"><title>check</title>
<script>
  const early = typeof window.__early;
  chrome.webview.addEventListener('message', (e) => chrome.webview.postMessage('echo:' + JSON.stringify(e.data)));
  Promise.all([
    fetch('/now').then((r) => r.text()),
    fetch('/later').then((r) => r.text()),
    fetch('/net').then(() => 'answered', () => 'network error'),
    // Covered only by a filter for images, and by none: neither may reach the handler.
    fetch('http://media.localhost/a.png').catch(() => {}),
    fetch('http://unfiltered.localhost/').catch(() => {}),
    new Promise((done) => {
      const image = new Image();
      image.onload = image.onerror = done;
      image.src = 'http://media.localhost/b.png';
    }),
  ]).then(([now, later, net]) => chrome.webview.postMessage(JSON.stringify({ early, now, later, net })));
</script>)";

// Loaded before the script registration completes: it runs without the script.
constexpr char kFirstPage[] = R"(<!doctype html><meta charset="utf-8"><title>first</title>
<script>chrome.webview.postMessage('first:' + typeof window.__early);</script>)";

// Answers a request with status 200 from within its handler or later under a deferral.
// SHCreateMemStream copies the bytes, so `body` may be a temporary.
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
  // Drops the reference that SHCreateMemStream gave out; the response has to hold its own for as
  // long as it needs the stream.
  stream->Release();
}

// --- Frames, message types, load results, options per folder ----------------------------------

constexpr char kFramesPage[] = R"(<!doctype html><meta charset="utf-8"><title>top</title>
<script>
  chrome.webview.postMessage('top-string');
  chrome.webview.postMessage({ top: 1 });
</script><iframe name="child" src="/child"></iframe>)";
constexpr char kNextChildPage[] = R"(<!doctype html><meta charset="utf-8"><title>next</title>)";
// The listener is added before the first post, and the echo goes back through the frame's own
// chrome.webview, so the answer to a message from the host shows up as the third entry in the
// frame's list.
constexpr char kChildPage[] = R"(<!doctype html><meta charset="utf-8"><title>child</title>
<script>
  chrome.webview.addEventListener('message', (e) => chrome.webview.postMessage('echo:' + e.data));
  chrome.webview.postMessage('child-string');
  chrome.webview.postMessage({ child: 2 });
</script>)";

// One received message: its text when it can be read as a string, its JSON, its address.
struct Received {
  bool is_string = false;
  std::string text, json, source;
};

// Reads all three forms while the handler is running and copies them, so nothing later depends on
// the event's arguments. The string getter fails for a posted object, and that failure is what
// sets is_string to false; the JSON form is read for both kinds.
Received receive(ICoreWebView2WebMessageReceivedEventArgs* args) {
  Received got;
  CoTaskString text, json, source;
  got.is_string = SUCCEEDED(call([&] { return args->TryGetWebMessageAsString(text.put()); }));
  got.text = narrow(text.get());
  call([&] { return args->get_WebMessageAsJson(json.put()); });
  got.json = narrow(json.get());
  call([&] { return args->get_Source(source.put()); });
  got.source = narrow(source.get());
  return got;
}

// Joins messages with blanks in the order they came and marks those that were not strings with
// '!'. A string top-string followed by the object {"top":1} gives: top-string !{"top":1}. One
// comparison thus covers number, order, type and content.
std::string describe(const std::vector<Received>& list) {
  std::string out;
  for (const auto& r : list)
    out += (out.empty() ? "" : " ") + (r.is_string ? r.text : "!" + r.json);
  return out;
}

// Like respond, but with a free status, an empty reason phrase and a fixed HTML content type. It
// serves the 204 and 404 answers as well as ordinary pages.
void respond_status(ICoreWebView2Environment* environment,
                    ICoreWebView2WebResourceRequestedEventArgs* args, int status,
                    const std::string& body) {
  IStream* stream =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  call([&] {
    return environment->CreateWebResourceResponse(stream, status, L"",
                                                  L"Content-Type: text/html\r\n", response.put());
  });
  call([&] { return args->put_Response(response.get()); });
  stream->Release();
}

// The frame's own navigations: NavigationStarting, then ContentLoading and NavigationCompleted
// for a new document; one answered 204, or cancelled by the host, commits nothing. A script run
// after the frame's NavigationStarting reaches the new document, or the one that stays.
void check_frame_navigations(ICoreWebView2* webview, ICoreWebView2Frame2* frame) {
  using FrameStarting = Handler<ICoreWebView2FrameNavigationStartingEventHandler>;
  using FrameLoading = Handler<ICoreWebView2FrameContentLoadingEventHandler>;
  using FrameCompleted = Handler<ICoreWebView2FrameNavigationCompletedEventHandler>;
  // The three handlers append to this one string, so its text shows the order across different
  // events and not just that each of them was raised.
  std::string events;       // "start <path> <id>", "load <id>", "end <id> ok|failed", in order
  std::string title_after;  // the title a script run inside NavigationStarting saw
  bool ended = false;
  auto starting =
      FrameStarting::make([&](ICoreWebView2Frame*, ICoreWebView2NavigationStartingEventArgs* a) {
        const Entered in_handler;
        CoTaskString uri;
        UINT64 id = 0;
        call([&] { return a->get_Uri(uri.put()); });
        call([&] { return a->get_NavigationId(&id); });
        const std::string path =
            narrow(uri.get()).substr(std::string("http://check.localhost").size());
        events += "start " + path + " " + std::to_string(id) + "; ";
        // Cancels before the script below is started, so for /refused the script runs with the
        // navigation already refused and must answer from the document that stays.
        if (path == "/refused") call([&] { return a->put_Cancel(TRUE); });
        // Started from inside the handler on purpose: the script's target is decided while the
        // navigation is only beginning. Its result comes later through keeping_text, once this
        // handler has returned.
        call([&] {
          return frame->ExecuteScript(L"document.title",
                                      keeping_text<ScriptExecuted>(title_after).get());
        });
        return S_OK;
      });
  auto loading =
      FrameLoading::make([&](ICoreWebView2Frame*, ICoreWebView2ContentLoadingEventArgs* a) {
        const Entered in_handler;
        UINT64 id = 0;
        call([&] { return a->get_NavigationId(&id); });
        events += "load " + std::to_string(id) + "; ";
        return S_OK;
      });
  auto completed =
      FrameCompleted::make([&](ICoreWebView2Frame*, ICoreWebView2NavigationCompletedEventArgs* a) {
        const Entered in_handler;
        UINT64 id = 0;
        BOOL success = FALSE;
        call([&] { return a->get_NavigationId(&id); });
        call([&] { return a->get_IsSuccess(&success); });
        events += "end " + std::to_string(id) + (success ? " ok; " : " failed; ");
        // The last of the three events for one navigation, whether it succeeded or not, so
        // navigate can wait for this flag in all three cases.
        ended = true;
        return S_OK;
      });
  EventRegistrationToken start_token{}, load_token{}, end_token{};
  report(
      SUCCEEDED(
          call([&] { return frame->add_NavigationStarting(starting.get(), &start_token); })) &&
          SUCCEEDED(call([&] { return frame->add_ContentLoading(loading.get(), &load_token); })) &&
          SUCCEEDED(
              call([&] { return frame->add_NavigationCompleted(completed.get(), &end_token); })),
      "the frame's load events can be attached");

  // Navigates the iframe; answers its events and what the script run at its start saw.
  auto navigate = [&](const wchar_t* path) {
    events.clear();
    title_after.clear();
    ended = false;
    const std::wstring script =
        std::wstring(L"document.querySelector('iframe').src = '") + path + L"'";
    call([&] { return webview->ExecuteScript(script.c_str(), nullptr); });
    // Waits for both because the script's result and the end of the navigation are separate
    // deliveries, and either may come last. After a timeout the line is built from what did
    // arrive, so the report shows what was absent.
    pump_until([&] { return ended && !title_after.empty(); }, 30);
    // Ids differ per navigation: keep their shape only.
    std::string shape;
    for (std::size_t i = 0; i < events.size(); ++i) {
      // A run of digits becomes a single '#', since later digits find '#' already at the end. This
      // applies to the paths too, so a path with digits in it would also be changed.
      if (std::isdigit(static_cast<unsigned char>(events[i]))) {
        if (shape.empty() || shape.back() != '#') shape += '#';
      } else {
        shape += events[i];
      }
    }
    return shape + "title " + title_after;
  };
  // Has to come first: it leaves the document titled "next" in the frame, and the two navigations
  // after it expect to find that title because they commit nothing.
  const std::string next = navigate(L"/next");
  report(
      next == R"(start /next #; load #; end # ok; title "next")",
      "a frame's navigation raises its NavigationStarting, ContentLoading and NavigationCompleted; "
      "a script run after its start reaches the new document (" +
          next + ")");
  // The event list has no "load" step here, and the completion counts as failed although the
  // server side answered, because a 204 gives the frame no document to show.
  const std::string empty = navigate(L"/empty");
  report(empty == R"(start /empty #; end # failed; title "next")",
         "a frame's navigation answered 204 raises no ContentLoading; a script run after its start "
         "reaches the document that stays (" +
             empty + ")");
  // The serving handler has no answer for /refused, and needs none: the navigation is cancelled
  // before a response could matter.
  const std::string refused = navigate(L"/refused");
  report(refused == R"(start /refused #; end # failed; title "next")",
         "Cancel on the frame's NavigationStarting cancels that navigation (" + refused + ")");
  // The handlers refer to local variables of this function, while the frame lives on in the
  // caller. They have to be taken off before the return, or a later event would write to variables
  // that are gone.
  call([&] { return frame->remove_NavigationStarting(start_token); });
  call([&] { return frame->remove_ContentLoading(load_token); });
  call([&] { return frame->remove_NavigationCompleted(end_token); });
}

// An iframe's messages reach its frame object and never the top-level event; posted values keep
// their type; the frame answers scripts and messages, and goes with its element.
void check_frames_and_message_types(ICoreWebView2Environment* environment, ICoreWebView2* webview) {
  using FrameCreated = Handler<ICoreWebView2FrameCreatedEventHandler>;
  using FrameMessage = Handler<ICoreWebView2FrameWebMessageReceivedEventHandler>;
  using FrameGone = Handler<ICoreWebView2FrameDestroyedEventHandler>;

  EventRegistrationToken served{}, top_token{}, created_token{};
  auto serve = WebResourceRequested::make(
      [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        call([&] { return args->get_Request(request.put()); });
        CoTaskString uri;
        call([&] { return request->get_Uri(uri.put()); });
        const std::string url = narrow(uri.get());
        if (url == "http://check.localhost/frames")
          respond_status(environment, args, 200, kFramesPage);
        if (url == "http://check.localhost/child")
          respond_status(environment, args, 200, kChildPage);
        if (url == "http://check.localhost/next")
          respond_status(environment, args, 200, kNextChildPage);
        if (url == "http://check.localhost/empty") respond_status(environment, args, 204, "");
        return S_OK;
      });
  call([&] { return webview->add_WebResourceRequested(serve.get(), &served); });

  // Separate lists for the two receivers. A message that reached the wrong one makes one list too
  // long and the other too short, and both comparisons show it.
  std::vector<Received> top, child;
  ComPtr<ICoreWebView2Frame2> frame;
  std::string frame_name;
  int frames_created = 0;
  bool destroyed = false;
  auto on_top =
      WebMessageReceived::make([&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* a) {
        const Entered in_handler;
        top.push_back(receive(a));
        return S_OK;
      });
  call([&] { return webview->add_WebMessageReceived(on_top.get(), &top_token); });
  auto on_child =
      FrameMessage::make([&](ICoreWebView2Frame*, ICoreWebView2WebMessageReceivedEventArgs* a) {
        const Entered in_handler;
        child.push_back(receive(a));
        return S_OK;
      });
  auto on_gone = FrameGone::make([&](ICoreWebView2Frame*, IUnknown*) {
    const Entered in_handler;
    destroyed = true;
    return S_OK;
  });
  // The message and Destroyed handlers are attached before this handler returns. The child page
  // posts its two messages while it is being parsed, so attaching them later could miss them.
  auto on_created = FrameCreated::make([&](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* a) {
    const Entered in_handler;
    ++frames_created;
    ComPtr<ICoreWebView2Frame> created;
    call([&] { return a->get_Frame(created.put()); });
    // Asks the new frame for the interface that has ExecuteScript, messages and load events. If it
    // is not offered, `frame` stays null, nothing is attached and the frame steps further down are
    // skipped.
    frame = created.as<ICoreWebView2Frame2>();
    if (!frame) return S_OK;
    CoTaskString name;
    call([&] { return frame->get_Name(name.put()); });
    frame_name = narrow(name.get());
    EventRegistrationToken token{};
    call([&] { return frame->add_WebMessageReceived(on_child.get(), &token); });
    call([&] { return frame->add_Destroyed(on_gone.get(), &token); });
    return S_OK;
  });
  auto webview4 = ComPtr<ICoreWebView2>(nullptr);
  // The parameter is a borrowed pointer. Adding a reference and adopting it makes an owning
  // pointer out of it, which is needed for the query for ICoreWebView2_4 below.
  webview->AddRef();
  webview4 = ComPtr<ICoreWebView2>::adopt(webview);
  auto four = webview4.as<ICoreWebView2_4>();
  report(four && SUCCEEDED(call(
                     [&] { return four->add_FrameCreated(on_created.get(), &created_token); })),
         "FrameCreated can be attached");
  call([&] { return webview->Navigate(L"http://check.localhost/frames"); });
  // Two messages are expected on each side, and they come from two documents, so neither list can
  // stand for the other.
  pump_until([&] { return top.size() >= 2 && child.size() >= 2; }, 60);
  report(describe(top) == R"(top-string !{"top":1})",
         "the top document's messages: a string reads as one, an object only as JSON (" +
             describe(top) + ")");
  // The same message in its other form: the text is top-string, while the JSON keeps the quotation
  // marks around it.
  report(top.size() == 2 ? top[0].json == R"("top-string")" : false,
         "a posted string's JSON is the quoted string");
  report(frames_created == 1 && frame_name == "child",
         "FrameCreated is raised once for the iframe, with its name (" + frame_name + ")");
  report(describe(child) == R"(child-string !{"child":2})" && !child.empty() &&
             child[0].source == "http://check.localhost/child",
         "the iframe's messages reach its frame only, with the frame's address (" +
             describe(child) + ")");

  if (frame) {
    std::string result;
    auto executed = keeping_text<ScriptExecuted>(result);
    call([&] { return frame->ExecuteScript(L"document.title", executed.get()); });
    pump_until([&] { return !result.empty(); }, 30);
    report(result == R"("child")", "the frame's ExecuteScript runs in the frame (" + result + ")");
    call([&] { return frame->PostWebMessageAsString(L"to-child"); });
    pump_until([&] { return child.size() >= 3; }, 30);
    // Exactly three messages in the frame's list and still two in the top one: the frame's answer
    // must not be raised at the web view as well.
    report(child.size() == 3 && child[2].text == "echo:to-child" && top.size() == 2,
           "a message posted to the frame reaches its document, and its answer the frame (" +
               describe(child) + ")");
    // Must run before the element is removed below, because it steers the iframe through
    // document.querySelector('iframe').
    check_frame_navigations(webview, frame.get());
    call([&] {
      return webview->ExecuteScript(L"document.querySelector('iframe').remove()", nullptr);
    });
    pump_until([&] { return destroyed; }, 30);
    // Asked in addition to the event, so the frame object's own state and the notification have to
    // agree.
    BOOL gone = FALSE;
    call([&] { return frame->IsDestroyed(&gone); });
    report(destroyed && gone, "the frame's Destroyed is raised when its element goes");
  }
  // `four` is null when the interface was not offered; S_OK then stands in for a call that has
  // nothing to do. This handler and the two below refer to local variables, so they have to go
  // before the function returns.
  call([&] { return four ? four->remove_FrameCreated(created_token) : S_OK; });
  call([&] { return webview->remove_WebMessageReceived(top_token); });
  call([&] { return webview->remove_WebResourceRequested(served); });
}

// NavigationCompleted says what the browser saw: the HTTP status of a page that came, the web
// error of one that could not.
void check_load_results(ICoreWebView2Environment* environment, ICoreWebView2* webview) {
  // One entry per completed navigation. The -1 in `status` remains when the arguments do not offer
  // the interface with the HTTP status, which keeps that case apart from any real status.
  struct Result {
    BOOL success = FALSE;
    COREWEBVIEW2_WEB_ERROR_STATUS error{};
    int status = -1;
  };
  std::vector<Result> results;
  EventRegistrationToken served{}, completed{};
  auto serve = WebResourceRequested::make(
      [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        call([&] { return args->get_Request(request.put()); });
        CoTaskString uri;
        call([&] { return request->get_Uri(uri.put()); });
        if (narrow(uri.get()) == "http://check.localhost/missing") {
          respond_status(environment, args, 404, "<title>missing</title>");
        }
        return S_OK;
      });
  call([&] { return webview->add_WebResourceRequested(serve.get(), &served); });
  auto on_completed = Handler<ICoreWebView2NavigationCompletedEventHandler>::make(
      [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        const Entered in_handler;
        Result r;
        call([&] { return args->get_IsSuccess(&r.success); });
        call([&] { return args->get_WebErrorStatus(&r.error); });
        ComPtr<ICoreWebView2NavigationCompletedEventArgs> held;
        // The same step as for other borrowed pointers: an added reference, adopted, so that the
        // query for the newer arguments interface can be made.
        args->AddRef();
        held = ComPtr<ICoreWebView2NavigationCompletedEventArgs>::adopt(args);
        if (auto two = held.as<ICoreWebView2NavigationCompletedEventArgs2>()) {
          call([&] { return two->get_HttpStatusCode(&r.status); });
        }
        results.push_back(r);
        return S_OK;
      });
  call([&] { return webview->add_NavigationCompleted(on_completed.get(), &completed); });
  call([&] { return webview->Navigate(L"http://check.localhost/missing"); });
  pump_until([&] { return !results.empty(); }, 60);
  // A 404 with a body is a page that came, so success is true and the status tells the difference.
  // The size must be exactly 1, so a navigation that completed twice fails here.
  report(results.size() == 1 && results[0].success && results[0].status == 404,
         "a page that came with 404 completes with its status (" +
             (results.empty() ? std::string("none") : std::to_string(results[0].status)) + ")");
  // Nothing listens there (a low port such as the discard port would be refused by the browser
  // before any connection).
  call([&] { return webview->Navigate(L"http://127.0.0.1:65000/"); });
  pump_until([&] { return results.size() >= 2; }, 60);
  // The second entry belongs to the address without a listener. If some program on the machine
  // does listen on port 65000, the load ends differently and this check fails.
  report(results.size() == 2 && !results[1].success &&
             results[1].error == COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT,
         "a load that could not connect completes unsuccessfully with the web error (" +
             (results.size() < 2 ? std::string("none")
                                 : std::to_string(static_cast<int>(results[1].error))) +
             ")");
  // `results` is a local variable that the handler writes to, and more navigations follow in later
  // checks, so the handler is removed here.
  call([&] { return webview->remove_NavigationCompleted(completed); });
  call([&] { return webview->remove_WebResourceRequested(served); });
}

// While an environment lives on a user data folder, another one there must bring the same
// options; another folder is free.
void check_options_per_folder() {
  // Returns what the completion handler brought. A call that fails straight away gives E_FAIL
  // instead, and one that never completes leaves E_PENDING, so neither can pass for the expected
  // error. The environment it made is released on return.
  auto create = [](const wchar_t* folder, const wchar_t* arguments) {
    HRESULT outcome = E_PENDING;
    ComPtr<ICoreWebView2Environment> made;
    auto done = keeping<EnvironmentCompleted>(outcome, made);
    ComPtr<ICoreWebView2EnvironmentOptions> options;
    // Stays null when no arguments are given, which is also how main creates its environment. That
    // is what makes the second check below a case of the same options.
    if (arguments) {
      EnvironmentOptionValues values;
      values.additional_browser_arguments = arguments;
      options = make_environment_options(values);
    }
    if (FAILED(call([&] { return create_environment(folder, options.get(), done); })))
      return E_FAIL;
    pump_until([&] { return outcome != E_PENDING; }, 60);
    return outcome;
  };
  // Depends on main's environment still being alive on this folder with default options.
  // ERROR_INVALID_STATE is 5023, so the expected HRESULT is 0x8007139F.
  const HRESULT other = create(L"C:\\forwarding-check", L"--lang=de");
  report(other == HRESULT_FROM_WIN32(ERROR_INVALID_STATE),
         "a second environment on the folder with other options fails with ERROR_INVALID_STATE");
  report(SUCCEEDED(create(L"C:\\forwarding-check", nullptr)),
         "a second environment on the folder with the same options is created");
  // The very arguments refused above are accepted here, which shows that the refusal came from the
  // folder and not from the arguments.
  report(SUCCEEDED(create(L"C:\\forwarding-check-other", L"--lang=de")),
         "an environment on another folder takes its own options");
}

using ProcessFailed = Handler<ICoreWebView2ProcessFailedEventHandler>;
using BrowserExited = Handler<ICoreWebView2BrowserProcessExitedEventHandler>;
using DevToolsDone = Handler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>;

constexpr HRESULT kInvalidState = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// The values of one ProcessFailed event. Kind 0 is a real kind, the browser process having exited,
// so -1 marks a value that could not be read.
struct Failure {
  int kind = -1;
  int reason = -1;
  int exit_code = 0;
};

// ExecuteScript's result text, or empty when it did not complete in time.
std::string evaluate(ICoreWebView2* webview, const wchar_t* script, DWORD seconds) {
  // Shared with the handler and not captured by reference: after a timeout this function returns,
  // and the completion may still come later. It then writes to memory the handler itself keeps
  // alive.
  auto answer = std::make_shared<std::string>();
  auto done = std::make_shared<bool>(false);
  auto executed = ScriptExecuted::make([answer, done](HRESULT, LPCWSTR json) {
    const Entered in_handler;
    *answer = narrow(json);
    *done = true;
    return S_OK;
  });
  // A call that is refused outright never completes, so waiting would only use up the time. The
  // caller gets the same empty text as for a timeout.
  if (FAILED(call([&] { return webview->ExecuteScript(script, executed.get()); }))) return {};
  pump_until([&] { return *done; }, seconds);
  return *answer;
}

// Asks until the page answers `expected` (a page being replaced answers nothing meanwhile).
bool evaluates_to(ICoreWebView2* webview, const wchar_t* script, const std::string& expected,
                  DWORD seconds) {
  // The limit is checked between attempts, and one attempt may take 2 seconds, so the whole can
  // run that much longer than `seconds`. `expected` is JSON, so a title has to be given with its
  // quotation marks.
  const ULONGLONG deadline = GetTickCount64() + seconds * 1000ull;
  while (GetTickCount64() < deadline) {
    if (evaluate(webview, script, 2) == expected) return true;
  }
  return false;
}

// Creates an environment on the check's folder and a controller in `window`.
ComPtr<ICoreWebView2Controller> new_controller(HWND window,
                                               ComPtr<ICoreWebView2Environment>& environment) {
  // Serves both steps in turn. `environment` is filled for the caller, who needs it to outlive
  // this function; the result is null if either step brought no object.
  HRESULT outcome = E_PENDING;
  auto environment_done = keeping<EnvironmentCompleted>(outcome, environment);
  call([&] { return create_environment(L"C:\\forwarding-check", nullptr, environment_done); });
  pump_until([&] { return outcome != E_PENDING; }, 60);
  if (!environment) return {};
  ComPtr<ICoreWebView2Controller> controller;
  // Set back before the second step. It still holds the environment's result, and the wait below
  // would otherwise end at once without a controller.
  outcome = E_PENDING;
  auto controller_done = keeping<ControllerCompleted>(outcome, controller);
  call([&] { return environment->CreateCoreWebView2Controller(window, controller_done.get()); });
  pump_until([&] { return outcome != E_PENDING; }, 60);
  return controller;
}

// The process failures of a page in Chromium, as the runtime reports them.
void check_process_failures(HWND window, ComPtr<ICoreWebView2Environment> environment,
                            ComPtr<ICoreWebView2Controller> controller,
                            ComPtr<ICoreWebView2> webview) {
  std::vector<Failure> failures;
  std::vector<std::string> order;  // "failed <kind>" and "exited <exit kind>", as they came
  EventRegistrationToken token{};
  auto on_failed =
      ProcessFailed::make([&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        const Entered in_handler;
        Failure failure;
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        if (SUCCEEDED(call([&] { return args->get_ProcessFailedKind(&kind); })))
          failure.kind = kind;
        void* raw = nullptr;
        // A plain QueryInterface, which adds a reference when it succeeds; the Release at the end
        // of the block gives it back. Without this interface, `reason` keeps its -1.
        if (SUCCEEDED(args->QueryInterface(kIid<ICoreWebView2ProcessFailedEventArgs2>, &raw))) {
          auto* two = static_cast<ICoreWebView2ProcessFailedEventArgs2*>(raw);
          COREWEBVIEW2_PROCESS_FAILED_REASON reason{};
          if (SUCCEEDED(call([&] { return two->get_Reason(&reason); }))) failure.reason = reason;
          call([&] { return two->get_ExitCode(&failure.exit_code); });
          two->Release();
        }
        failures.push_back(failure);
        // Written to the same list as the browser's exit below, because the last part of this
        // check is about the order between two different events.
        order.push_back("failed " + std::to_string(failure.kind));
        return S_OK;
      });
  call([&] { return webview->add_ProcessFailed(on_failed.get(), &token); });
  auto on_exited = BrowserExited::make(
      [&](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs* args) {
        const Entered in_handler;
        COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind{};
        call([&] { return args->get_BrowserProcessExitKind(&kind); });
        order.push_back("exited " + std::to_string(kind));
        return S_OK;
      });
  auto environment5 = environment.as<ICoreWebView2Environment5>();
  report(environment5 && SUCCEEDED(call([&] {
           return environment5->add_BrowserProcessExited(on_exited.get(), &token);
         })),
         "the environment takes a BrowserProcessExited handler");
  if (!environment5) return;
  // Counts afresh on each use, since `failures` grows while the waits pump messages. Kind 1 is the
  // main frame's renderer having exited, kind 2 a renderer that does not respond.
  const auto count = [&](int kind) {
    return std::count_if(failures.begin(), failures.end(),
                         [kind](const Failure& f) { return f.kind == kind; });
  };

  // The page's renderer crashes: reported; a reload brings the page back.
  call([&] { return webview->Navigate(L"http://check.localhost/page"); });
  // The page, and each reload of it below, is answered by the request handler main attached. The
  // title check arrives as JSON, hence the inner quotation marks.
  report(evaluates_to(webview.get(), L"document.title", "\"check\"", 60),
         "the page to fail is shown");
  call([&] {
    return webview->CallDevToolsProtocolMethod(
        L"Page.crash", L"{}", DevToolsDone::make([](HRESULT, LPCWSTR) { return S_OK; }).get());
  });
  // The DevTools call's own completion is ignored, as the renderer it asks goes down; the crash is
  // seen through ProcessFailed alone.
  pump_until([&] { return count(1) > 0; }, 60);
  const auto crash =
      std::find_if(failures.begin(), failures.end(), [](const Failure& f) { return f.kind == 1; });
  report(crash != failures.end() && crash->reason == COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
         "a crashed renderer is reported: kind 1 (main frame's renderer exited), reason 3");
  // The web view itself outlives its renderer, so the same object is used again and needs no new
  // controller.
  call([&] { return webview->Reload(); });
  report(evaluates_to(webview.get(), L"document.title", "\"check\"", 60),
         "a reload after the crash brings the page back");

  // The page stops answering: reported, again while it lasts; a reload recovers it.
  evaluate(webview.get(), L"setTimeout(() => { for (;;); }, 0); 0", 10);
  // The loop was started from a timer, so the script that set it up could still answer first. Two
  // reports are awaited because one alone would not show that they repeat.
  pump_until([&] { return count(2) >= 2; }, 60);
  report(count(2) >= 2, "a page in an endless loop is reported unresponsive, repeatedly (" +
                            std::to_string(count(2)) + " reports)");
  // This has to work while the page's script is still in its endless loop, since nothing in the
  // page will end it.
  call([&] { return webview->Reload(); });
  report(evaluates_to(webview.get(), L"document.title", "\"check\"", 60),
         "a reload recovers the unresponsive page");

  // The browser process crashes: every web view fails with kind 0, then the environment hears
  // that the group ended, and the dead objects refuse every call.
  order.clear();
  call([&] {
    return webview->CallDevToolsProtocolMethod(
        L"Browser.crash", L"{}", DevToolsDone::make([](HRESULT, LPCWSTR) { return S_OK; }).get());
  });
  // Waits for the event expected last; by then "failed 0" must already be in the list. Kind 1 of
  // the exit event means that the browser process failed.
  pump_until([&] { return std::find(order.begin(), order.end(), "exited 1") != order.end(); }, 60);
  std::string seen;
  for (const auto& step : order) seen += (seen.empty() ? "" : ", ") + step;
  // Equality with the whole list checks the order and also that neither event came twice up to
  // this point.
  report(order == std::vector<std::string>{"failed 0", "exited 1"},
         "a browser crash: ProcessFailed kind 0, then BrowserProcessExited failed (" + seen + ")");
  // These calls are compared by their immediate return values, without pumping: a dead object has
  // to refuse at once and not through a completion.
  report(
      call([&] { return webview->ExecuteScript(L"1", nullptr); }) == kInvalidState &&
          call([&] { return controller->put_IsVisible(TRUE); }) == kInvalidState &&
          call([&] { return webview->Navigate(L"http://check.localhost/page"); }) == kInvalidState,
      "the dead web view's and controller's calls fail with ERROR_INVALID_STATE");
  // A real handler and a live window are passed, so that the refusal points to the environment's
  // state and not to a poor argument. Nothing waits for the handler.
  auto unused = ControllerCompleted::make([](HRESULT, ICoreWebView2Controller*) { return S_OK; });
  report(call([&] { return environment->CreateCoreWebView2Controller(window, unused.get()); }) ==
             kInvalidState,
         "the dead environment makes no controller");

  // A new environment on the same folder has a new browser; its last controller closing ends
  // that browser normally.
  ComPtr<ICoreWebView2Environment> fresh;
  auto again = new_controller(window, fresh);
  ComPtr<ICoreWebView2> page;
  if (again) call([&] { return again->get_CoreWebView2(page.put()); });
  // Runs in the new web view without any navigation first. A number is its own JSON, so the
  // expected text is 42 without quotation marks.
  report(page && evaluate(page.get(), L"6 * 7", 60) == "42",
         "a new environment after the crash runs pages again");
  if (!page) return;
  // Exit kind 0 is the normal end, so -1 stands for "no event yet" and ends the wait below when it
  // changes.
  int normal = -1;
  auto on_end = BrowserExited::make(
      [&](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs* args) {
        const Entered in_handler;
        COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind{};
        call([&] { return args->get_BrowserProcessExitKind(&kind); });
        normal = kind;
        return S_OK;
      });
  if (auto fresh5 = fresh.as<ICoreWebView2Environment5>()) {
    call([&] { return fresh5->add_BrowserProcessExited(on_end.get(), &token); });
  }
  // The controller made above is the only one in this browser, as main's belonged to the one that
  // crashed. `fresh` stays held during the wait, because the exit event is raised on it.
  call([&] { return again->Close(); });
  pump_until([&] { return normal != -1; }, 30);
  report(normal == COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL,
         "closing the last web view ends the browser normally (exit kind " +
             std::to_string(normal) + ")");
}

}  // namespace

int main() {
  g_thread = GetCurrentThreadId();
  // WebView2 requires a single-threaded apartment with a message loop on the thread that creates
  // it; pump_until supplies the loop.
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
  auto environment_done = keeping<EnvironmentCompleted>(outcome, environment);
  call([&] { return create_environment(L"C:\\forwarding-check", nullptr, environment_done); });
  pump_until([&] { return outcome != E_PENDING; }, 60);
  report(environment && SUCCEEDED(outcome), "the environment is created through the loader");
  // Every later check needs the environment, so the program ends here with a failing status, and
  // likewise below without a controller.
  if (!environment) return 1;

  ComPtr<ICoreWebView2Controller> controller;
  outcome = E_PENDING;
  auto controller_done = keeping<ControllerCompleted>(outcome, controller);
  call([&] { return environment->CreateCoreWebView2Controller(window, controller_done.get()); });
  // Read before any message has been pumped. A completion that ran inside the call would already
  // have replaced E_PENDING.
  report(outcome == E_PENDING, "the controller's completion does not run inside the call");
  pump_until([&] { return outcome != E_PENDING; }, 60);
  report(controller && SUCCEEDED(outcome), "the controller is created");
  if (!controller) return 1;
  ComPtr<ICoreWebView2> webview;
  call([&] { return controller->get_CoreWebView2(webview.put()); });

  std::string first_message, first_source, echo, without_script;
  // Filled for all requests from here on, but read only once, before the later checks add their
  // own addresses.
  std::vector<std::string> raised;  // the address of every request raised to the handler
  EventRegistrationToken token{};
  auto on_request = WebResourceRequested::make(
      [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        const Entered entered;
        ComPtr<ICoreWebView2WebResourceRequest> request;
        call([&] { return args->get_Request(request.put()); });
        CoTaskString uri;
        call([&] { return request->get_Uri(uri.put()); });
        const std::string url = narrow(uri.get());
        // Recorded before any answer is chosen, so that requests without a branch below, such as
        // /net, are in the list too.
        raised.push_back(url);
        if (url == "http://check.localhost/first") {
          respond(environment.get(), args, kFirstPage, L"text/html");
        } else if (url == "http://check.localhost/page") {
          respond(environment.get(), args, kPage, L"text/html");
        } else if (url == "http://check.localhost/now") {
          respond(environment.get(), args, "now", L"text/plain");
        } else if (url == "http://check.localhost/later") {
          ComPtr<ICoreWebView2Deferral> deferral;
          // Must be taken before the handler returns. Without it the request would count as
          // unanswered and go on to the network before the timer fires.
          call([&] { return args->GetDeferral(deferral.put()); });
          // The arguments are needed after this handler has returned, when the response is put in,
          // so the closure below holds a reference of its own.
          args->AddRef();
          auto held = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::adopt(args);
          // Answered from a later turn of the loop, as a shell answering from another thread does.
          static std::function<void()> later;
          // Static because a timer callback is a plain function without a place for captured data.
          // It holds one pending answer at a time, which is enough as the page asks for /later
          // once per load.
          later = [&environment, held, deferral] {
            respond(environment.get(), held.get(), "later", L"text/plain");
            // Comes after the response was put in: completing the deferral is what lets the
            // request go on, with whatever response is set at that moment.
            call([&] { return deferral->Complete(); });
          };
          // Without a window, the timer's callback is run by DispatchMessageW in pump_until, so it
          // comes on this thread some 200 ms later. Such a timer repeats, so the callback stops it
          // first, using the id the system gave it.
          SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            if (later) std::exchange(later, nullptr)();
          });
        }
        // A request that matched no branch, like /net, returns S_OK with neither response nor
        // deferral, which is what "left unanswered" means here.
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
        // rfind with position 0 only tests the beginning of the text. Messages are sorted by
        // prefix; of the rest only the first is kept, so the messages of later pages do not
        // replace the result of /page.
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
  call([&] {
    return webview->AddWebResourceRequestedFilter(L"http://media.localhost/*",
                                                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE);
  });
  // Added and removed again: it covers nothing.
  call([&] {
    return webview->AddWebResourceRequestedFilter(L"http://unfiltered.localhost/*",
                                                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  });
  call([&] {
    return webview->RemoveWebResourceRequestedFilter(L"http://unfiltered.localhost/*",
                                                     COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  });
  std::string script_id;
  auto script_added = keeping_text<ScriptAdded>(script_id);
  call([&] {
    return webview->AddScriptToExecuteOnDocumentCreated(L"window.__early = 'set';",
                                                        script_added.get());
  });
  call([&] { return controller->put_Bounds(RECT{0, 0, 800, 600}); });
  // Navigating without waiting for the registration: that document is made before it is ready.
  call([&] { return webview->Navigate(L"http://check.localhost/first"); });
  // No message has been pumped since the call, so an id at this point could only have come from
  // inside it.
  report(script_id.empty(), "the script registration does not complete inside the call");
  pump_until([&] { return !without_script.empty() && !script_id.empty(); }, 90);
  report(!script_id.empty(), "the script registration completes with an id");
  report(without_script == "first:undefined",
         "a document navigated to before the registration completed runs without the script (" +
             without_script + ")");
  // Sent only now that the id has arrived, so this document is created after the registration
  // completed and must see the script.
  call([&] { return webview->Navigate(L"http://check.localhost/page"); });

  pump_until([&] { return !first_message.empty(); }, 90);
  report(first_source == "http://check.localhost/page",
         "a web message carries the posting document's address (" + first_source + ")");
  // "string" is typeof window.__early, read by the page's first script line; without the
  // registered script it would be "undefined", as on the first page.
  report(first_message == R"({"early":"string","now":"now","later":"later","net":"network error"})",
         "script before the page's own; answered now, through a deferral, and left to the "
         "network (" +
             first_message + ")");

  // The page's requests run side by side: their order is the browser's.
  std::ranges::sort(raised);
  std::string seen;
  for (const auto& url : raised) seen += (seen.empty() ? "" : " ") + url;
  report(seen ==
             "http://check.localhost/first http://check.localhost/later "
             "http://check.localhost/net http://check.localhost/now "
             "http://check.localhost/page http://media.localhost/b.png",
         "only requests a filter covers, by address and resource context, reach the handler (" +
             seen + ")");

  // The page receives an object and turns it back into text with JSON.stringify, so the echo shows
  // that the JSON was parsed on the way and not passed on as a string.
  call([&] { return webview->PostWebMessageAsJson(L"{\"x\":[1,\"two\"]}"); });
  pump_until([&] { return !echo.empty(); }, 30);
  report(echo == R"(echo:{"x":[1,"two"]})",
         "a posted JSON message reaches the page (" + echo + ")");

  std::string result;
  auto executed = keeping_text<ScriptExecuted>(result);
  call([&] { return webview->ExecuteScript(L"({ answer: 6 * 7 })", executed.get()); });
  report(result.empty(), "ExecuteScript's completion does not run inside the call");
  pump_until([&] { return !result.empty(); }, 30);
  report(result == R"({"answer":42})",
         "ExecuteScript completes with the JSON result (" + result + ")");

  // A handler that pumps messages itself (a modal dialog, a nested loop): what the runtime has
  // to deliver in the meantime (the completion of a call made inside it, the page's answer to a
  // message posted from it) waits until the handler returns.
  std::string inner;
  // Still holds the echo from the check above, which would make the nested wait end at once.
  echo.clear();
  bool inner_inside = false;
  bool outer_done = false;
  auto inner_executed = keeping_text<ScriptExecuted>(inner);
  // Pumps messages for up to 3 seconds inside a handler, after making a call and posting a message
  // whose answers would both be due. What has arrived by the end of that wait is noted before
  // returning.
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
  // Waits for all three, so that the held back deliveries have had time to come after the outer
  // handler returned.
  pump_until([&] { return outer_done && !inner.empty() && !echo.empty(); }, 30);
  report(outer_done && !inner_inside,
         "while a handler pumps messages, no completion or event of the runtime runs inside it");
  // 'inner' comes back as a JSON string, and so does the page's echo of "nested"; hence the
  // quotation marks in both.
  report(inner == "\"inner\"" && echo == "echo:\"nested\"",
         "they run after the handler returns (" + inner + ", " + echo + ")");
  report(g_reentered == 0,
         "no handler ran while another was on the stack (" + std::to_string(g_reentered) + " did)");

  check_frames_and_message_types(environment.get(), webview.get());
  check_load_results(environment.get(), webview.get());
  check_options_per_folder();
  // Comes last because it crashes the browser that the checks above still use; the check of
  // options needs main's environment alive on its folder as well.
  check_process_failures(window, environment, controller, webview);

  // Read after all the checks, so it covers the handlers of every one of them that hold an
  // Entered.
  report(g_misplaced == 0,
         "every handler ran on the creating thread, outside calls into the "
         "runtime (" +
             std::to_string(g_misplaced) + " did not)");
  call([&] { return controller->Close(); });
  DestroyWindow(window);
  return g_failed == 0 ? 0 : 1;
}
