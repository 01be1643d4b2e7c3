// Streams from the shell to a page callback: the one-shot callback channel that carries a
// fallback-route answer, and page channels that a command receives as an argument.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "bridge/call.hpp"
#include "bridge/channel_queue.hpp"
#include "bridge/document_token.hpp"

namespace tessary::bridge {

// Where a channel's messages go: a script runner for one web view, the shell's queue for bodies
// too large to send inline, and the owner under which those bodies are queued.
struct ChannelTarget {
  std::function<void(std::string script)> eval;  // safe from any thread
  ChannelQueue* queue = nullptr;
  std::string owner;
  // The document the channel talks to; once it is replaced nothing more is sent or queued.
  DocumentToken document;
};

// The owner key of queued bodies: the receiving web view and the origin of its page.
std::string channel_owner(std::string_view webview_label, std::string_view page_url);

// Sends one body to callback `id`: inline when small, otherwise queued and fetched by the page.
void send_on_callback_channel(const ChannelTarget& target, std::uint32_t id, ChannelBody body);

// A page channel. Sends are safe from any thread; each takes the next message index with one
// atomic add. Destroying the object tells the page that the channel ended and how many
// messages it carried.
class PageChannel {
 public:
  PageChannel(ChannelTarget target, std::uint32_t id);
  ~PageChannel();
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  std::uint32_t id() const { return id_; }
  // False once the page that holds the channel is gone: later sends go nowhere.
  bool open() const { return target_.document.live(); }
  void send(const Json& value);
  void send_json_text(std::string json);
  void send_raw(Bytes data);

 private:
  void send_body(ChannelBody body);

  ChannelTarget target_;
  std::uint32_t id_;
  std::atomic<std::uint32_t> counter_{0};
};

// Reads a page channel argument ("__CHANNEL__:" + id) from the call's payload member `member`.
struct ChannelIdParse {
  std::optional<std::uint32_t> id;
  std::string error;  // the text the call fails with
};
ChannelIdParse parse_channel_argument(const CallRequest& request, std::string_view command,
                                      std::string_view member);

}  // namespace tessary::bridge
