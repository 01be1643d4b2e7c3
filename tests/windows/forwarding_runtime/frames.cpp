/*
 * Turns the driver's lines about frames into events on frame objects, and the host's calls on
 * those objects into lines for the driver. FrameTable maps the driver's frame ids to Frame objects
 * and owns one reference to each, while Frame keeps the handler lists and the scripts waiting for
 * a document. Around a raise, a frame holds a reference to itself, because a handler may release
 * the last other one. Once destroyed, a frame refuses new handlers, scripts and messages with
 * kDestroyed.
 */
#include "tests/windows/forwarding_runtime/frames.hpp"

#include "tests/windows/forwarding_runtime/event_args.hpp"

namespace tessary::testing::forwarding {

using runtime::co_copy;
using runtime::held;
using runtime::narrow;
using runtime::widen;

namespace {

// A missing member and one of another type both give an empty string, so callers need no check of
// their own.
std::string text_of(const Json& line, const char* name) {
  const auto it = line.find(name);
  return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The fallback is for members whose absence means yes: navigation_completed passes true for
// "success", so a line without it counts as a success.
bool flag_of(const Json& line, const char* name, bool fallback = false) {
  const auto it = line.find(name);
  return it != line.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Gives zero for a missing or non-numeric member.
template <typename T>
T number_of(const Json& line, const char* name) {
  const auto it = line.find(name);
  return it != line.end() && it->is_number() ? it->get<T>() : T{};
}

}  // namespace

// Adds the two ids by which the driver finds the frame. A line that cannot be sent is reported
// like a destroyed frame.
HRESULT Frame::send_frame(Json line) {
  if (destroyed_) return kDestroyed;
  line["webview"] = webview_;
  line["frame"] = frame_;
  return send(line) ? S_OK : kDestroyed;
}

HRESULT Frame::get_Name(LPWSTR* name) {
  if (!name) return E_POINTER;
  *name = co_copy(name_);
  return *name ? S_OK : E_OUTOFMEMORY;
}
// Not modelled: a frame's name is the one it had when it was created, and host objects are not
// forwarded.
HRESULT Frame::add_NameChanged(ICoreWebView2FrameNameChangedEventHandler*,
                               EventRegistrationToken*) {
  return E_NOTIMPL;
}
HRESULT Frame::remove_NameChanged(EventRegistrationToken) {
  return E_NOTIMPL;
}
HRESULT Frame::AddHostObjectToScriptWithOrigins(LPCWSTR, VARIANT*, UINT32, LPCWSTR*) {
  return E_NOTIMPL;
}
HRESULT Frame::RemoveHostObjectFromScript(LPCWSTR) {
  return E_NOTIMPL;
}
HRESULT Frame::add_Destroyed(ICoreWebView2FrameDestroyedEventHandler* handler,
                             EventRegistrationToken* token) {
  if (destroyed_) return kDestroyed;
  return destroyed_handlers_.add(handler, token);
}
HRESULT Frame::remove_Destroyed(EventRegistrationToken token) {
  return destroyed_handlers_.remove(token);
}
HRESULT Frame::IsDestroyed(BOOL* destroyed) {
  return runtime::answer(destroyed, destroyed_ ? TRUE : FALSE);
}

HRESULT Frame::add_NavigationStarting(ICoreWebView2FrameNavigationStartingEventHandler* handler,
                                      EventRegistrationToken* token) {
  if (destroyed_) return kDestroyed;
  return navigation_starting_.add(handler, token);
}
HRESULT Frame::remove_NavigationStarting(EventRegistrationToken token) {
  return navigation_starting_.remove(token);
}
HRESULT Frame::add_ContentLoading(ICoreWebView2FrameContentLoadingEventHandler* handler,
                                  EventRegistrationToken* token) {
  if (destroyed_) return kDestroyed;
  return content_loading_.add(handler, token);
}
HRESULT Frame::remove_ContentLoading(EventRegistrationToken token) {
  return content_loading_.remove(token);
}
HRESULT Frame::add_NavigationCompleted(ICoreWebView2FrameNavigationCompletedEventHandler* handler,
                                       EventRegistrationToken* token) {
  if (destroyed_) return kDestroyed;
  return navigation_completed_.add(handler, token);
}
HRESULT Frame::remove_NavigationCompleted(EventRegistrationToken token) {
  return navigation_completed_.remove(token);
}
// Not modelled: DOMContentLoaded of a frame.
HRESULT Frame::add_DOMContentLoaded(ICoreWebView2FrameDOMContentLoadedEventHandler*,
                                    EventRegistrationToken*) {
  return E_NOTIMPL;
}
HRESULT Frame::remove_DOMContentLoaded(EventRegistrationToken) {
  return E_NOTIMPL;
}

HRESULT Frame::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  if (!script) return E_INVALIDARG;
  if (destroyed_) return kDestroyed;
  const long long id = next_id();
  if (handler) {
    handler->AddRef();
    // Registered before the script is sent, so the answer cannot arrive with nobody waiting for
    // it. The handler's reference is held until then.
    await_answer(id, queue_, [handler](const Json& answer) {
      if (answer.contains("result") && answer["result"].is_string()) {
        handler->Invoke(S_OK, widen(answer["result"].get<std::string>()).c_str());
      } else if (text_of(answer, "error") == "the driver's connection closed") {
        // Matched by its wording, so this text must stay equal to the one the connection gives
        // when it closes.
        handler->Invoke(kDestroyed, nullptr);
      } else {
        // A script that throws, or a frame gone meanwhile, completes with a null result.
        handler->Invoke(S_OK, L"null");
      }
      handler->Release();
    });
  }
  if (!connected()) return handler ? S_OK : kDestroyed;  // the pending answer reports the failure
  // Goes through scripts_ instead of send_frame, because it may have to wait for a navigation
  // under way; the ids are therefore added here.
  scripts_.run({{"type", "eval"},
                {"id", id},
                {"webview", webview_},
                {"frame", frame_},
                {"script", narrow(script)}});
  return S_OK;
}
HRESULT Frame::PostWebMessageAsJson(LPCWSTR json) {
  if (!json) return E_INVALIDARG;
  const std::string text = narrow(json);
  // Checked before sending, so the host learns of bad JSON from the return value: {"a":1} passes,
  // {a:1} does not.
  if (!Json::accept(text)) return E_INVALIDARG;
  return send_frame({{"type", "post"}, {"json", text}});
}
HRESULT Frame::PostWebMessageAsString(LPCWSTR text) {
  if (!text) return E_INVALIDARG;
  // Sent under "text" and not "json", which marks it as a plain string that needs no JSON check.
  return send_frame({{"type", "post"}, {"text", narrow(text)}});
}
HRESULT Frame::add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
                                      EventRegistrationToken* token) {
  if (destroyed_) return kDestroyed;
  return message_.add(handler, token);
}
HRESULT Frame::remove_WebMessageReceived(EventRegistrationToken token) {
  return message_.remove(token);
}

void Frame::message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  if (destroyed_) return;
  AddRef();  // a handler may release its last reference
  message_.raise(static_cast<ICoreWebView2Frame*>(this), args);
  Release();
}

void Frame::navigation_starting(const Json& line) {
  // Echoed unchanged in the reply, whatever its type, so the driver can match it to its question.
  const Json id = line.contains("id") ? line["id"] : Json();
  if (destroyed_) {
    // A destroyed frame still replies, letting the navigation go ahead, and raises nothing.
    send({{"type", "navigation"}, {"id", id}, {"cancel", false}});
    return;
  }
  const auto navigation = number_of<UINT64>(line, "navigationId");
  auto* args = new NavigationArgs(widen(text_of(line, "url")), navigation,
                                  flag_of(line, "userInitiated"), flag_of(line, "redirect"));
  AddRef();  // a handler may release its last reference
  // Scripts the handlers run already wait for the navigation; a cancelled one lets them go.
  scripts_.navigation_started(navigation);
  navigation_starting_.raise(static_cast<ICoreWebView2Frame*>(this),
                             static_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
  // Read after the raise, since the handlers are what sets it.
  const bool cancel = args->Cancel != FALSE;
  send({{"type", "navigation"}, {"id", id}, {"cancel", cancel}});
  // Ends the navigation for the scripts, which then run in the document that stays. If the frame
  // was destroyed during the raise, its held scripts have already been dropped.
  if (cancel && !destroyed_) scripts_.completed(navigation);
  args->Release();
  Release();
}

void Frame::content_loading(const Json& line) {
  if (destroyed_) return;
  // Comes before the raise, so scripts held earlier are sent ahead of those the handlers run,
  // which now go out directly.
  scripts_.committed();
  auto* args = new LoadingArgs;
  args->IsErrorPage = flag_of(line, "isErrorPage");
  args->NavigationId = number_of<UINT64>(line, "navigationId");
  AddRef();
  content_loading_.raise(static_cast<ICoreWebView2Frame*>(this),
                         static_cast<ICoreWebView2ContentLoadingEventArgs*>(args));
  args->Release();
  Release();
}

void Frame::navigation_completed(const Json& line) {
  if (destroyed_) return;
  const auto navigation = number_of<UINT64>(line, "navigationId");
  auto* args =
      completed_args(flag_of(line, "success", true), number_of<int>(line, "webErrorStatus"),
                     navigation, number_of<int>(line, "httpStatus"));
  AddRef();
  navigation_completed_.raise(static_cast<ICoreWebView2Frame*>(this),
                              static_cast<ICoreWebView2NavigationCompletedEventArgs*>(args));
  args->Release();
  // Comes after the raise. When the navigation committed nothing, scripts run by the handlers join
  // the held ones, and all are sent in the order they were given, provided no other navigation is
  // under way.
  if (!destroyed_) scripts_.completed(navigation);
  Release();
}

void Frame::destroy() {
  if (destroyed_) return;
  AddRef();
  // Raised before the lists are cleared, as the handlers would otherwise be gone.
  destroyed_handlers_.raise(static_cast<ICoreWebView2Frame*>(this),
                            static_cast<IUnknown*>(nullptr));
  destroyed_ = true;
  scripts_.reset(false);
  message_.clear();
  destroyed_handlers_.clear();
  navigation_starting_.clear();
  content_loading_.clear();
  navigation_completed_.clear();
  Release();
}

void FrameTable::created(ICoreWebView2* sender, const Json& line, HWND queue) {
  const std::string id = text_of(line, "frame");
  // A line without an id, or with one already in the table, is ignored, so a repeated report
  // neither replaces a frame nor raises the event twice.
  if (id.empty() || frames_.count(id)) return;
  auto* frame = new Frame(webview_, id, widen(text_of(line, "name")), queue);
  // The table keeps the creation reference and is filled before the raise, so the frame can
  // already be found while handlers run.
  frames_[id] = frame;
  auto* args = new FrameCreatedArgs;
  args->Frame = runtime::Held<ICoreWebView2Frame>(frame);
  created_.raise(sender, static_cast<ICoreWebView2FrameCreatedEventArgs*>(args));
  args->Release();
}

void FrameTable::destroyed(const Json& line) {
  const auto it = frames_.find(text_of(line, "frame"));
  if (it == frames_.end()) return;
  Frame* frame = it->second;
  // Taken out first, so a handler of the destroyed event that leads back here no longer finds the
  // frame. The table's reference is released last.
  frames_.erase(it);
  frame->destroy();
  frame->Release();
}

// The pointer is borrowed: no reference is added, and it is null for an unknown id.
Frame* FrameTable::find(const Json& line) const {
  const auto it = frames_.find(text_of(line, "frame"));
  return it != frames_.end() ? it->second : nullptr;
}

void FrameTable::close() {
  created_.clear();
  // The table is emptied before the walk, so changes made to it by handlers cannot disturb the
  // loop.
  for (auto& [id, frame] : std::exchange(frames_, {})) {
    frame->destroy();
    frame->Release();
  }
}

}  // namespace tessary::testing::forwarding
