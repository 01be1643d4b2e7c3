// Objects that live in the shell and that pages name by a numeric resource id ("rid").
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace tessary {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mu_);
    // Ids are never reused within a process run, so a stale rid cannot reach a newer object.
    const std::uint32_t rid = next_++;
    items_.emplace(rid, std::move(resource));
    return rid;
  }
  template <typename T>
  std::shared_ptr<T> get(std::uint32_t rid) const {
    std::lock_guard lock(mu_);
    auto it = items_.find(rid);
    return it == items_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }
  bool close(std::uint32_t rid) {
    std::lock_guard lock(mu_);
    return items_.erase(rid) > 0;
  }
  // Releases every resource. Their destructors run outside the table's lock, so they may reach
  // back into the shell.
  void clear() {
    std::map<std::uint32_t, std::shared_ptr<Resource>> items;
    {
      std::lock_guard lock(mu_);
      items.swap(items_);
    }
  }
  std::size_t size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }

 private:
  mutable std::mutex mu_;
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, std::shared_ptr<Resource>> items_;
};

}  // namespace tessary
