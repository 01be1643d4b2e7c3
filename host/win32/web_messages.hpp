// The page's message channel as the runtime delivers it: the top document's messages on the web
// view, each iframe's on a frame object of its own. Only a posted string is a message for the
// shell; anything else arrives as JSON text and is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/win32/com_ptr.hpp"
#include "host/win32/webview2_frames.hpp"

namespace tessary::host::win32 {

class Win32BackendImpl;

// The posting document's address and the posted text; no text when a value other than a
// string was posted.
struct WebMessage {
  std::string source;
  std::optional<std::string> text;
};

WebMessage read_web_message(wv2::ICoreWebView2WebMessageReceivedEventArgs* args);

// What the shell is told about one message. `eval_in_sender` evaluates a script in the posting
// document, from any thread.
using FrameMessageSink =
    std::function<void(const WebMessage& message, std::function<void(std::string)> eval_in_sender)>;

// The iframes of one web view's top document, each attached as the runtime creates it, until it
// is destroyed. A runtime without frame events leaves iframes without a message channel.
class FrameMessages {
 public:
  FrameMessages(Win32BackendImpl& backend, FrameMessageSink sink);
  FrameMessages(const FrameMessages&) = delete;
  FrameMessages& operator=(const FrameMessages&) = delete;
  ~FrameMessages();

  void attach(wv2::ICoreWebView2* webview);
  // Lets go of every frame; scripts for them are dropped from now on.
  void close();

 private:
  void add(wv2::ICoreWebView2Frame* frame);
  // Runs on the main thread: `script` in frame `id`, if it is still there.
  void eval(std::uint64_t id, const std::string& script);

  Win32BackendImpl& backend_;
  FrameMessageSink sink_;
  std::map<std::uint64_t, ComPtr<wv2::ICoreWebView2Frame2>> frames_;
  std::uint64_t last_id_ = 0;
  // Cleared when this object goes; scripts posted from other threads check it first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessary::host::win32
