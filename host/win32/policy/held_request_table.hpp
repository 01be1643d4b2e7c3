// The page requests a web view holds open under the shell's own addresses, and the bound on those
// that no reply will ever answer. A request to these addresses must never go on to the network,
// so one the shell drops (a wrong invoke key, a document that is gone) cannot simply be let go:
// it is kept, deferred. A page can make any number of them, each keeping its whole body, so the
// kept ones are bounded by count and by bytes; past a bound the oldest is answered with the
// host's own fixed response (kReleasedStatus), and all of them are answered so when their
// document ends. What the host does with the runtime's objects stays outside (`Request`).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "base/types.hpp"

namespace tessary::host::win32 {

// Within a live document only calls with a wrong invoke key are kept (the application's own pages
// never send one) and requests no response could be made for. 64 keeps "no answer at all" true for
// any honest mistake, while each costs little more than the runtime's event objects.
inline constexpr std::size_t kMaxKeptRequests = 64;
// Bodies are what a flood costs (1 MiB per wrong-key call took the process from 32 to 435 MiB over
// 400 calls). 32 MiB holds eight of the largest JSON bodies the shell reads and keeps a flood's
// cost near the process's own size.
inline constexpr std::uint64_t kMaxKeptRequestBytes = 32u * 1024 * 1024;
// The host's answer to a kept request it lets go of: empty, so that nothing of the shell's
// reaches a page through it.
inline constexpr int kReleasedStatus = 410;

// What a held request keeps of the page's data: the most of its announced Content-Length, the
// size of the stream that holds its body (when the runtime tells it) and what the shell read.
std::uint64_t held_request_bytes(const HttpHeaders& headers,
                                 std::optional<std::uint64_t> stream_size, std::uint64_t read);

template <class Request>
class HeldRequestTable {
 public:
  struct Entry {
    Request request;
    std::uint64_t bytes = 0;
    // The top document it came under; a kept request whose document has ended is answered.
    std::uint64_t document = 0;
  };

  // A request the shell handles now; its reply finds it again by the id.
  std::uint64_t hold(Request request, std::uint64_t bytes) {
    const std::uint64_t id = next_++;
    in_flight_.emplace(id, Entry{std::move(request), bytes, document_});
    return id;
  }
  // What the shell read of the body of `id` counts too.
  void note_read(std::uint64_t id, std::uint64_t read) {
    if (auto it = in_flight_.find(id); it != in_flight_.end()) {
      it->second.bytes = std::max(it->second.bytes, read);
    }
  }
  // The request of `id`, once; none when it was answered or let go.
  std::optional<Entry> take(std::uint64_t id) {
    auto it = in_flight_.find(id);
    if (it == in_flight_.end()) return std::nullopt;
    Entry entry = std::move(it->second);
    in_flight_.erase(it);
    return entry;
  }

  // A request that no reply will answer. Returns those the host answers now with its fixed
  // response, oldest first: this one if its document has ended or it alone is past the bytes,
  // else the oldest kept past a bound.
  std::vector<Entry> keep(Entry entry) {
    std::vector<Entry> due;
    // One past the bytes on its own would push out every other and still not fit.
    if (entry.document != document_ || entry.bytes > kMaxKeptRequestBytes) {
      due.push_back(std::move(entry));
      return due;
    }
    entry.bytes = counted(entry.bytes);
    bytes_ += entry.bytes;
    kept_.push_back(std::move(entry));
    while (over_bound() && !kept_.empty()) {
      bytes_ -= kept_.front().bytes;
      due.push_back(std::move(kept_.front()));
      kept_.pop_front();
    }
    return due;
  }
  // A request `keep` returned for which not even the fixed response could be made. It stays,
  // counted, and is not offered again until its document ends: letting it go would send it on
  // to the network.
  void keep_unanswerable(Entry entry) {
    entry.bytes = counted(entry.bytes);
    bytes_ += entry.bytes;
    entry.document = document_;
    unanswerable_.push_back(std::move(entry));
  }
  // An entry of the document shown now, for a request that was never in flight.
  Entry entry(Request request, std::uint64_t bytes) const {
    return Entry{std::move(request), bytes, document_};
  }

  // The top document ended: every kept request is due (the unanswerable ones are tried again),
  // and those in flight are due once the shell drops them.
  std::vector<Entry> document_ended() {
    ++document_;
    std::vector<Entry> due;
    for (auto& entry : unanswerable_) due.push_back(std::move(entry));
    for (auto& entry : kept_) due.push_back(std::move(entry));
    unanswerable_.clear();
    kept_.clear();
    bytes_ = 0;
    return due;
  }
  // The engine is gone, and with it every request it raised: nothing is left to answer.
  void clear() {
    in_flight_.clear();
    kept_.clear();
    unanswerable_.clear();
    bytes_ = 0;
  }

  std::size_t kept_count() const { return kept_.size() + unanswerable_.size(); }
  std::uint64_t kept_bytes() const { return bytes_; }
  std::size_t in_flight_count() const { return in_flight_.size(); }

 private:
  // Any size past the bound counts as just past it, so the sum cannot overflow.
  static std::uint64_t counted(std::uint64_t bytes) {
    return std::min(bytes, kMaxKeptRequestBytes + 1);
  }
  bool over_bound() const {
    return kept_count() > kMaxKeptRequests || bytes_ > kMaxKeptRequestBytes;
  }

  std::uint64_t next_ = 1;
  std::uint64_t document_ = 0;
  std::map<std::uint64_t, Entry> in_flight_;
  std::deque<Entry> kept_;  // oldest first
  std::vector<Entry> unanswerable_;
  std::uint64_t bytes_ = 0;  // of kept_ and unanswerable_
};

}  // namespace tessary::host::win32
