// Which top-level document of a web view a piece of work belongs to. Work that outlives its
// document (a reply, a channel message) checks the token and is dropped once a new document has
// replaced it, so nothing meant for a dead page reaches the next one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace tessary {

class DocumentToken {
 public:
  using Counter = std::atomic<std::uint64_t>;
  // A token that no document replacement ends (work not tied to a web view).
  DocumentToken() = default;
  explicit DocumentToken(std::shared_ptr<const Counter> counter)
      : counter_(std::move(counter)), generation_(counter_ ? counter_->load() : 0) {}

  // A token whose document is already gone.
  static DocumentToken ended() {
    DocumentToken token(std::make_shared<const Counter>(1));
    token.generation_ = 0;
    return token;
  }

  // Safe from any thread.
  bool live() const { return !counter_ || counter_->load() == generation_; }

 private:
  std::shared_ptr<const Counter> counter_;
  std::uint64_t generation_ = 0;
};

}  // namespace tessary
