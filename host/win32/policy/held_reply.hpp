// The reply end of a page request the host holds open. The shell may answer from any thread, or
// drop the call without an answer; either way the host learns it once, on its own thread, through
// `finish` (with the response, or with none when the call was dropped). Nothing the host's
// thread owns travels with the reply: `finish` finds the request by an id of its own.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

#include "base/types.hpp"

namespace tessary::host {

class HeldReply {
 public:
  using Post = std::function<void(std::function<void()>)>;
  using Finish = std::function<void(std::optional<HttpResponse>)>;

  HeldReply(Post post, Finish finish) : post_(std::move(post)), finish_(std::move(finish)) {}
  HeldReply(const HeldReply&) = delete;
  HeldReply& operator=(const HeldReply&) = delete;
  // A reply never given releases the request.
  ~HeldReply() { send(std::nullopt); }

  void send(std::optional<HttpResponse> response) {
    if (sent_.exchange(true)) return;
    post_([finish = std::move(finish_), response = std::move(response)]() mutable {
      finish(std::move(response));
    });
  }

 private:
  Post post_;
  Finish finish_;
  std::atomic<bool> sent_{false};
};

}  // namespace tessary::host
