// Which document of a web view a piece of work belongs to. Work that outlives its document (a
// reply, a channel message, an event delivery) checks the token and is dropped once a new
// document has replaced it, so nothing meant for a dead page reaches the next one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessary {

class DocumentToken {
 public:
  using Counter = std::atomic<std::uint64_t>;
  // A token that no document replacement ends (work not tied to a web view).
  DocumentToken() = default;
  explicit DocumentToken(std::shared_ptr<const Counter> counter) : own_{std::move(counter), 0} {
    own_.generation = own_.counter ? own_.counter->load() : 0;
  }

  // A token whose document is already gone.
  static DocumentToken ended() {
    DocumentToken token(std::make_shared<const Counter>(1));
    token.own_.generation = 0;
    return token;
  }

  // This document, seen as living inside `outer` (an iframe's document in its top document, or in
  // the shell's own view of that iframe): the result ends when either ends.
  DocumentToken within(const DocumentToken& outer) const {
    DocumentToken token = *this;
    token.outer_.push_back(outer.own_);
    token.outer_.insert(token.outer_.end(), outer.outer_.begin(), outer.outer_.end());
    return token;
  }

  // Safe from any thread.
  bool live() const {
    if (!own_.live()) return false;
    for (const Generation& outer : outer_) {
      if (!outer.live()) return false;
    }
    return true;
  }

 private:
  struct Generation {
    std::shared_ptr<const Counter> counter;
    std::uint64_t generation = 0;
    bool live() const { return !counter || counter->load() == generation; }
  };
  Generation own_;
  std::vector<Generation> outer_;
};

}  // namespace tessary
