// Reply bodies waiting to be fetched by a page with the channel-fetch command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/types.hpp"

namespace tessary::bridge {

// A waiting body: JSON text or raw bytes.
struct ChannelBody {
  bool raw = false;
  std::string json;
  Bytes bytes;
  // Who may fetch it: the web view and page origin it was sent to (see channel_owner). The
  // fetch command is open to every page, so an entry is only handed to its own recipient.
  std::string owner;
};

// The most bytes of bodies that wait for one web view's pages. The pages fetch a body as soon as
// its script reaches them, so only a page that never fetches (or a flood of answers it does not
// take) comes near; past the bound the web view's oldest bodies go, and their fetches answer
// "data not found".
inline constexpr std::size_t kMaxQueuedBytesPerWebview = 256u * 1024 * 1024;

class ChannelQueue {
 public:
  explicit ChannelQueue(std::size_t max_bytes_per_webview = kMaxQueuedBytesPerWebview);
  ~ChannelQueue();
  // Stores the body under the next data id (one process-wide atomic counter, wrapping); drops
  // the oldest bodies of the same web view that the bound leaves no room for.
  std::uint32_t push(ChannelBody body);
  // Removes and returns the body under that id.
  std::optional<ChannelBody> take(std::uint32_t id);
  // The same, but only when the entry belongs to `owner`; another owner's entry stays queued.
  std::optional<ChannelBody> take(std::uint32_t id, std::string_view owner);
  // Drops every body waiting for web view `webview_label`, whatever its page's origin.
  void drop_webview(std::string_view webview_label);
  std::size_t size() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessary::bridge
