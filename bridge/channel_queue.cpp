#include "bridge/channel_queue.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace tessary::bridge {

// The data id counter belongs to the queue; the shell holds exactly one queue, so it is the
// process's one counter. It wraps after the largest value, as unsigned arithmetic does.
namespace {

// Owners are "<label>\n<origin>" (channel_owner).
std::string_view webview_of(std::string_view owner) {
  return owner.substr(0, owner.find('\n'));
}

std::size_t size_of(const ChannelBody& body) {
  return body.raw ? body.bytes.size() : body.json.size();
}

}  // namespace

struct ChannelQueue::Impl {
  // What waits for one web view: its bodies' ids, oldest first (ids already taken are skipped
  // when the bound is applied, and swept when they come to outnumber the rest), and their bytes.
  struct Usage {
    std::deque<std::uint32_t> order;
    std::size_t bytes = 0;
    std::size_t entries = 0;
  };

  std::atomic<std::uint32_t> next_id{0};
  std::size_t max_bytes = 0;
  mutable std::mutex mu;
  std::unordered_map<std::uint32_t, ChannelBody> entries;
  std::unordered_map<std::string, Usage> by_webview;

  void forget(const ChannelBody& body) {
    auto usage = by_webview.find(std::string(webview_of(body.owner)));
    if (usage == by_webview.end()) return;
    usage->second.bytes -= std::min(usage->second.bytes, size_of(body));
    if (usage->second.entries > 0) --usage->second.entries;
  }
  void keep_within_bound(Usage& usage, std::uint32_t newest) {
    while (usage.bytes > max_bytes && !usage.order.empty() && usage.order.front() != newest) {
      const std::uint32_t id = usage.order.front();
      usage.order.pop_front();
      auto it = entries.find(id);
      if (it == entries.end()) continue;
      forget(it->second);
      entries.erase(it);
    }
    if (usage.order.size() > 2 * usage.entries + 64) {
      std::erase_if(usage.order, [&](std::uint32_t id) { return !entries.count(id); });
    }
  }
};

ChannelQueue::ChannelQueue(std::size_t max_bytes_per_webview) : impl_(std::make_unique<Impl>()) {
  impl_->max_bytes = max_bytes_per_webview;
}
ChannelQueue::~ChannelQueue() = default;

std::uint32_t ChannelQueue::push(ChannelBody body) {
  const std::uint32_t id = impl_->next_id.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(impl_->mu);
  if (auto old = impl_->entries.find(id); old != impl_->entries.end()) impl_->forget(old->second);
  Impl::Usage& usage = impl_->by_webview[std::string(webview_of(body.owner))];
  usage.bytes += size_of(body);
  ++usage.entries;
  usage.order.push_back(id);
  impl_->entries.insert_or_assign(id, std::move(body));
  impl_->keep_within_bound(usage, id);
  return id;
}

std::optional<ChannelBody> ChannelQueue::take(std::uint32_t id) {
  std::lock_guard lock(impl_->mu);
  auto node = impl_->entries.extract(id);
  if (node.empty()) return std::nullopt;
  impl_->forget(node.mapped());
  return std::move(node.mapped());
}

std::optional<ChannelBody> ChannelQueue::take(std::uint32_t id, std::string_view owner) {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->entries.find(id);
  if (it == impl_->entries.end() || it->second.owner != owner) return std::nullopt;
  ChannelBody body = std::move(it->second);
  impl_->entries.erase(it);
  impl_->forget(body);
  return body;
}

void ChannelQueue::drop_webview(std::string_view webview_label) {
  std::lock_guard lock(impl_->mu);
  std::erase_if(impl_->entries, [&](const auto& entry) {
    const std::string& owner = entry.second.owner;
    return owner.size() > webview_label.size() && owner[webview_label.size()] == '\n' &&
           owner.compare(0, webview_label.size(), webview_label) == 0;
  });
  impl_->by_webview.erase(std::string(webview_label));
}

std::size_t ChannelQueue::size() const {
  std::lock_guard lock(impl_->mu);
  return impl_->entries.size();
}

}  // namespace tessary::bridge
