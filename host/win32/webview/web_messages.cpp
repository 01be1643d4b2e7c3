/*
 * Carries messages from a page's iframes to the shell and scripts back, and runs scripts in the
 * top document. attach() hears of new iframes, add() files each under a fresh id and hooks its
 * events, and on_message() either refuses a message in the page's console or gives the sink the
 * message with a closure for answers. That closure posts to the main thread, where eval() submits
 * the script to the frame's DocumentScripts; what is not run at once may come out when a
 * navigation completes. Handlers and closures keep an id and a weak pointer to `alive_`, not a
 * frame entry, so late calls find nothing and stop.
 */
#include "host/win32/webview/web_messages.hpp"

#include "bridge/request_body.hpp"
#include "host/win32/webview/webview_host.hpp"
#include "host/win32/webview2/text.hpp"

namespace tessary::host::win32 {

using namespace wv2;

namespace {

using FrameCreated = Handler<ICoreWebView2FrameCreatedEventHandler>;
using FrameMessageReceived = Handler<ICoreWebView2FrameWebMessageReceivedEventHandler>;
using FrameDestroyed = Handler<ICoreWebView2FrameDestroyedEventHandler>;
using FrameNavigationStarting = Handler<ICoreWebView2FrameNavigationStartingEventHandler>;
using FrameContentLoading = Handler<ICoreWebView2FrameContentLoadingEventHandler>;
using FrameNavigationCompleted = Handler<ICoreWebView2FrameNavigationCompletedEventHandler>;

constexpr char kNotTextScript[] = R"(console.error("a message to the shell must be a string"))";
constexpr char kNoSourceScript[] =
    R"(console.error("the shell cannot tell which document sent this message"))";
constexpr char kUntrackedScript[] =
    R"(console.error("the shell cannot follow this frame's documents on this web view runtime"))";

// The handler answers S_OK whatever happened, so a script that throws or cannot run goes
// unreported to the caller.
ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> ignore_result() {
  return ScriptExecuted::make([](HRESULT, LPCWSTR) { return S_OK; });
}

}  // namespace

// A value that cannot be read stays at its default: an empty source, or no text. A posted empty
// string is different from no text: `text` then holds "" and on_message() lets it through.
WebMessage read_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  WebMessage message;
  CoTaskString source;
  if (SUCCEEDED(args->get_Source(source.put())) && source.get())
    message.source = narrow(source.get());
  // The runtime answers a string only for a posted string; the JSON text of any other value is
  // not what window.ipc sends.
  CoTaskString text;
  if (SUCCEEDED(args->TryGetWebMessageAsString(text.put())) && text.get()) {
    // No more of the text is converted than the shell reads: past its bound, one character more
    // says that it is too large.
    const std::wstring_view whole(text.get());
    // substr clamps its count, so a text within the limit comes through whole. A cut may split a
    // surrogate pair, but only in a text that is already too large.
    message.text = narrow(whole.substr(0, bridge::kMaxJsonBody + 1));
  }
  return message;
}

// A null web view drops the script silently, as does a null frame in the overload below.
void execute_script(ICoreWebView2* webview, const std::string& script) {
  if (webview) webview->ExecuteScript(widen(script).c_str(), ignore_result().get());
}

void execute_script(ICoreWebView2Frame2* frame, const std::string& script) {
  if (frame) frame->ExecuteScript(widen(script).c_str(), ignore_result().get());
}

FrameMessages::FrameMessages(WebviewHost& backend, FrameMessageSink sink)
    : backend_(backend), sink_(std::move(sink)) {}

FrameMessages::~FrameMessages() {
  close();
}

void FrameMessages::attach(ICoreWebView2* webview) {
  if (!webview) return;
  // adopt() takes over a reference without adding one. The caller's pointer is only borrowed, so
  // it needs this AddRef, or the ComPtr's release would use up the caller's own reference.
  webview->AddRef();
  auto webview4 = ComPtr<ICoreWebView2>::adopt(webview).as<ICoreWebView2_4>();
  if (!webview4) return;
  // The token is not kept, as no handler is removed here: once `alive` has expired, a late event
  // returns before touching `this`.
  EventRegistrationToken token{};
  webview4->add_FrameCreated(
      FrameCreated::make([this, alive = std::weak_ptr<bool>(alive_)](
                             ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) -> HRESULT {
        if (alive.expired() || !args) return S_OK;
        ComPtr<ICoreWebView2Frame> frame;
        if (SUCCEEDED(args->get_Frame(frame.put())) && frame) add(frame.get());
        return S_OK;
      }).get(),
      &token);
}

void FrameMessages::add(ICoreWebView2Frame* frame) {
  frame->AddRef();
  auto frame2 = ComPtr<ICoreWebView2Frame>::adopt(frame).as<ICoreWebView2Frame2>();
  if (!frame2) return;  // a runtime without the frame's message event: the frame has no channel
  // Ids start at 1 and are not reused, so a late script for frame 3 cannot land in a newer frame.
  const std::uint64_t id = ++last_id_;
  std::weak_ptr<bool> alive = alive_;
  EventRegistrationToken token{};
  if (FAILED(frame2->add_WebMessageReceived(
          FrameMessageReceived::make([this, alive, id](ICoreWebView2Frame*,
                                                       ICoreWebView2WebMessageReceivedEventArgs*
                                                           args) -> HRESULT {
            if (!alive.expired() && args) on_message(id, args);
            return S_OK;
          }).get(),
          &token))) {
    return;
  }
  frame2->add_Destroyed(FrameDestroyed::make([this, alive, id](ICoreWebView2Frame*, IUnknown*) {
                          if (alive.expired()) return S_OK;
                          // Tokens for this document may outlive the entry, so it is ended before
                          // the entry is erased.
                          if (Frame* entry = find(id)) entry->scripts.ended();
                          frames_.erase(id);
                          return S_OK;
                        }).get(),
                        &token);
  auto entry = std::make_unique<Frame>();
  entry->frame = frame2;
  // The entry is in the table before the load events are hooked, because their handlers look it up
  // by id.
  Frame& added = *frames_.emplace(id, std::move(entry)).first->second;
  // Without its load events the frame's documents cannot be told apart: its messages are refused
  // rather than answered into whatever document it shows later.
  added.tracked = watch_loads(id, frame2.get());
}

// True only when all three registrations succeed; the first failure skips the rest. Handlers
// already added stay, but with `tracked` false on_message() refuses and eval() does nothing.
bool FrameMessages::watch_loads(std::uint64_t id, ICoreWebView2Frame2* frame) {
  std::weak_ptr<bool> alive = alive_;
  EventRegistrationToken token{};
  // Generic because the starting and completed events have different argument types. Null args
  // count as navigation 0.
  const auto navigation_id = [](auto* args) {
    UINT64 value = 0;
    if (args) args->get_NavigationId(&value);
    return static_cast<std::uint64_t>(value);
  };
  return SUCCEEDED(frame->add_NavigationStarting(
             FrameNavigationStarting::make([this, alive, id, navigation_id](
                                               ICoreWebView2Frame*,
                                               ICoreWebView2NavigationStartingEventArgs* args) {
               if (alive.expired()) return S_OK;
               // A navigation that starts may still be cancelled or turn into a download, so the
               // shown document is not ended here but at ContentLoading.
               if (Frame* entry = find(id)) entry->scripts.navigation_started(navigation_id(args));
               return S_OK;
             }).get(),
             &token)) &&
         SUCCEEDED(frame->add_ContentLoading(
             FrameContentLoading::make([this, alive, id](ICoreWebView2Frame*,
                                                         ICoreWebView2ContentLoadingEventArgs*) {
               // The iframe's next document is committed: the one that asked is gone.
               if (alive.expired()) return S_OK;
               if (Frame* entry = find(id)) entry->scripts.ended();
               return S_OK;
             }).get(),
             &token)) &&
         SUCCEEDED(frame->add_NavigationCompleted(
             FrameNavigationCompleted::make([this, alive, id, navigation_id](
                                                ICoreWebView2Frame*,
                                                ICoreWebView2NavigationCompletedEventArgs* args) {
               if (alive.expired()) return S_OK;
               Frame* entry = find(id);
               if (!entry) return S_OK;
               for (const std::string& script :
                    entry->scripts.navigation_completed(navigation_id(args))) {
                 execute_script(entry->frame.get(), script);
               }
               return S_OK;
             }).get(),
             &token));
}

void FrameMessages::on_message(std::uint64_t id, ICoreWebView2WebMessageReceivedEventArgs* args) {
  Frame* entry = find(id);
  if (!entry) return;
  // Into the document shown now, which is the one that posted: its messages come before its end.
  const auto refuse = [&](const char* script) { execute_script(entry->frame.get(), script); };
  // Checked before the message is read: without load events, an answer could not be tied to the
  // document that asked.
  if (!entry->tracked) {
    refuse(kUntrackedScript);
    return;
  }
  WebMessage message = read_web_message(args);
  if (message.source.empty()) {
    refuse(kNoSourceScript);
    return;
  }
  if (!message.text) {
    refuse(kNotTextScript);
    return;
  }
  // Taken now, while the sender is still the current document; a token taken when the answer comes
  // could name its successor.
  const DocumentToken document = entry->scripts.current();
  // The answer is evaluated later, on the main thread, in this frame if it still shows the same
  // document: the closure names the frame and its document, it does not hold them.
  auto eval = [&backend = backend_, self = this, alive = std::weak_ptr<bool>(alive_), id,
               document](std::string script) {
    // This early check only saves a needless post. The document may still end before the posted
    // call runs, so the token goes along to submit(). `alive` is tested inside the post, on the
    // thread that handles the frames. `backend` is held by reference and must outlive the closure.
    if (!document.live()) return;
    backend.post([self, alive, id, document, script = std::move(script)]() mutable {
      if (!alive.expired()) self->eval(id, std::move(script), document);
    });
  };
  sink_(message, bridge::FrameDocument{"frame " + std::to_string(id), std::move(eval), document});
}

FrameMessages::Frame* FrameMessages::find(std::uint64_t id) {
  const auto it = frames_.find(id);
  return it == frames_.end() ? nullptr : it->second.get();
}

void FrameMessages::eval(std::uint64_t id, std::string script, const DocumentToken& document) {
  Frame* entry = find(id);
  if (!entry || !entry->tracked) return;
  BOOL destroyed = FALSE;
  // The frame may be gone before its Destroyed event has been handled here. If the query itself
  // fails, the frame is treated as still there. The erase frees `entry`, hence the return.
  if (SUCCEEDED(entry->frame->IsDestroyed(&destroyed)) && destroyed) {
    entry->scripts.ended();
    frames_.erase(id);
    return;
  }
  // submit() gives the script back only when it is to run now.
  if (auto now = entry->scripts.submit(std::move(script), document)) {
    execute_script(entry->frame.get(), *now);
  }
}

void FrameMessages::close() {
  // Replacing the pointer frees the old flag, which expires the weak pointers in handlers and
  // closures; its value is not read here. This comes before the frames are released, so an event
  // raised by their release is already ignored.
  alive_ = std::make_shared<bool>(true);
  frames_.clear();
}

}  // namespace tessary::host::win32
