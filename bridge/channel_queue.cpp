#include "bridge/channel_queue.hpp"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace tessary::bridge {

// The data id counter belongs to the queue; the shell holds exactly one queue, so it is the
// process's one counter. It wraps after the largest value, as unsigned arithmetic does.
struct ChannelQueue::Impl {
  std::atomic<std::uint32_t> next_id{0};
  mutable std::mutex mu;
  std::unordered_map<std::uint32_t, ChannelBody> entries;
};

ChannelQueue::ChannelQueue() : impl_(std::make_unique<Impl>()) {}
ChannelQueue::~ChannelQueue() = default;

std::uint32_t ChannelQueue::push(ChannelBody body) {
  const std::uint32_t id = impl_->next_id.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(impl_->mu);
  impl_->entries.insert_or_assign(id, std::move(body));
  return id;
}

std::optional<ChannelBody> ChannelQueue::take(std::uint32_t id) {
  std::lock_guard lock(impl_->mu);
  auto node = impl_->entries.extract(id);
  if (node.empty()) return std::nullopt;
  return std::move(node.mapped());
}

std::optional<ChannelBody> ChannelQueue::take(std::uint32_t id, std::string_view owner) {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->entries.find(id);
  if (it == impl_->entries.end() || it->second.owner != owner) return std::nullopt;
  ChannelBody body = std::move(it->second);
  impl_->entries.erase(it);
  return body;
}

void ChannelQueue::drop_webview(std::string_view webview_label) {
  std::lock_guard lock(impl_->mu);
  // Owners are "<label>\n<origin>" (channel_owner).
  std::erase_if(impl_->entries, [&](const auto& entry) {
    const std::string& owner = entry.second.owner;
    return owner.size() > webview_label.size() && owner[webview_label.size()] == '\n' &&
           owner.compare(0, webview_label.size(), webview_label) == 0;
  });
}

std::size_t ChannelQueue::size() const {
  std::lock_guard lock(impl_->mu);
  return impl_->entries.size();
}

}  // namespace tessary::bridge
