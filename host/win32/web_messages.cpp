/*
 * Reads messages posted by web documents and gives each iframe a way to receive scripts in reply.
 * attach listens for new frames, add hooks up each one under its own id, and an incoming message
 * goes to the sink with a closure that posts back to eval. Event handlers and closures hold only a
 * weak reference to alive_, which close replaces to cut them all off. The closures also refer to
 * the backend directly, so it must outlive them.
 */
#include "host/win32/web_messages.hpp"

#include "host/win32/backend_impl.hpp"
#include "host/win32/text.hpp"

namespace tessary::host::win32 {

using namespace wv2;

namespace {

using FrameCreated = Handler<ICoreWebView2FrameCreatedEventHandler, ICoreWebView2*,
                             ICoreWebView2FrameCreatedEventArgs*>;
using FrameMessageReceived =
    Handler<ICoreWebView2FrameWebMessageReceivedEventHandler, ICoreWebView2Frame*,
            ICoreWebView2WebMessageReceivedEventArgs*>;
using FrameDestroyed =
    Handler<ICoreWebView2FrameDestroyedEventHandler, ICoreWebView2Frame*, IUnknown*>;

}  // namespace

// A failed read leaves its field at the default: an empty source, or no text. An empty posted
// string still counts as text.
WebMessage read_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  WebMessage message;
  CoTaskString source;
  if (SUCCEEDED(args->get_Source(source.put())) && source.get())
    message.source = narrow(source.get());
  // The runtime answers a string only for a posted string; the JSON text of any other value is
  // not what window.ipc sends.
  CoTaskString text;
  if (SUCCEEDED(args->TryGetWebMessageAsString(text.put())) && text.get()) {
    message.text = narrow(text.get());
  }
  return message;
}

FrameMessages::FrameMessages(Win32BackendImpl& backend, FrameMessageSink sink)
    : backend_(backend), sink_(std::move(sink)) {}

FrameMessages::~FrameMessages() {
  close();
}

void FrameMessages::attach(ICoreWebView2* webview) {
  if (!webview) return;
  // The pointer is borrowed, and adopt takes over a reference, so one is added first.
  webview->AddRef();
  auto webview4 = ComPtr<ICoreWebView2>::adopt(webview).as<ICoreWebView2_4>();
  if (!webview4) return;
  EventRegistrationToken token{};
  webview4->add_FrameCreated(
      FrameCreated::make([this, alive = std::weak_ptr<bool>(alive_)](
                             ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) -> HRESULT {
        // The registration token is not kept, so the handler can still fire after close; this
        // check comes before any use of `this`.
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
  // Ids are not reused, so a late script for a destroyed frame cannot reach a newer one.
  const std::uint64_t id = ++last_id_;
  std::weak_ptr<bool> alive = alive_;
  EventRegistrationToken token{};
  if (FAILED(frame2->add_WebMessageReceived(
          FrameMessageReceived::make([this, alive, id](ICoreWebView2Frame*,
                                                       ICoreWebView2WebMessageReceivedEventArgs*
                                                           args) -> HRESULT {
            if (alive.expired() || !args) return S_OK;
            // The answer is evaluated later, on the main thread, in this frame if it is still
            // there: the closure names the frame, it does not hold it.
            auto eval_in_frame = [&backend = backend_, self = this, alive, id](std::string script) {
              // `alive` is tested again inside the posted task because close may run between
              // posting and execution.
              backend.post([self, alive, id, script = std::move(script)] {
                if (!alive.expired()) self->eval(id, script);
              });
            };
            sink_(read_web_message(args), std::move(eval_in_frame));
            return S_OK;
          }).get(),
          &token))) {
    return;
  }
  frame2->add_Destroyed(FrameDestroyed::make([this, alive, id](ICoreWebView2Frame*, IUnknown*) {
                          if (!alive.expired()) frames_.erase(id);
                          return S_OK;
                        }).get(),
                        &token);
  frames_.emplace(id, std::move(frame2));
}

void FrameMessages::eval(std::uint64_t id, const std::string& script) {
  const auto it = frames_.find(id);
  if (it == frames_.end()) return;
  BOOL destroyed = FALSE;
  // Covers a frame that is already destroyed but still in the map.
  if (SUCCEEDED(it->second->IsDestroyed(&destroyed)) && destroyed) {
    frames_.erase(it);
    return;
  }
  // The null handler means the script's result is not reported.
  it->second->ExecuteScript(widen(script).c_str(), nullptr);
}

void FrameMessages::close() {
  // alive_ is the sole owner of the old flag, so replacing it expires every weak reference at
  // once. The fresh flag lets attach be used again.
  alive_ = std::make_shared<bool>(true);
  frames_.clear();
}

}  // namespace tessary::host::win32
