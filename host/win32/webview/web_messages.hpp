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

#include "bridge/frame_document.hpp"
#include "host/win32/policy/document_scripts.hpp"
#include "host/win32/webview2/com_ptr.hpp"
#include "host/win32/webview2/webview2_abi.hpp"

namespace tessary::host::win32 {

class WebviewHost;

// The posting document's address and the posted text; no text when a value other than a
// string was posted.
struct WebMessage {
  std::string source;
  std::optional<std::string> text;
};

WebMessage read_web_message(wv2::ICoreWebView2WebMessageReceivedEventArgs* args);

// Runs a script in a document of `webview` or `frame`, with a completion handler that ignores the
// result (the runtime documents no call without one).
void execute_script(wv2::ICoreWebView2* webview, const std::string& script);
void execute_script(wv2::ICoreWebView2Frame2* frame, const std::string& script);

// What the shell is told about one message from an iframe's document: the message, and that
// document (scripts for it reach it alone, and only while it is shown).
using FrameMessageSink =
    std::function<void(const WebMessage& message, bridge::FrameDocument document)>;

// The iframes of one web view's top document, each attached as the runtime creates it, until it
// is destroyed. Each iframe's documents are told apart by its own load events: a document ends
// when the iframe commits the next one. A runtime without frame events leaves iframes without a
// message channel; an iframe whose load events cannot be had is refused.
class FrameMessages {
 public:
  FrameMessages(WebviewHost& backend, FrameMessageSink sink);
  FrameMessages(const FrameMessages&) = delete;
  FrameMessages& operator=(const FrameMessages&) = delete;
  ~FrameMessages();

  void attach(wv2::ICoreWebView2* webview);
  // Lets go of every frame; scripts for them are dropped from now on.
  void close();

 private:
  struct Frame {
    ComPtr<wv2::ICoreWebView2Frame2> frame;
    DocumentScripts scripts;
    bool tracked = false;  // its load events are heard
  };

  void add(wv2::ICoreWebView2Frame* frame);
  bool watch_loads(std::uint64_t id, wv2::ICoreWebView2Frame2* frame);
  void on_message(std::uint64_t id, wv2::ICoreWebView2WebMessageReceivedEventArgs* args);
  Frame* find(std::uint64_t id);
  // Runs on the main thread: `script` in frame `id`, if `document` is still what it shows.
  void eval(std::uint64_t id, std::string script, const DocumentToken& document);

  WebviewHost& backend_;
  FrameMessageSink sink_;
  std::map<std::uint64_t, std::unique_ptr<Frame>> frames_;
  std::uint64_t last_id_ = 0;
  // Cleared when this object goes; scripts posted from other threads check it first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessary::host::win32
