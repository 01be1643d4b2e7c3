// Reply bodies waiting to be fetched by a page with the channel-fetch command.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "shell/types.hpp"

namespace tessary::bridge {

// A waiting body: JSON text or raw bytes.
struct ChannelBody {
  bool raw = false;
  std::string json;
  Bytes bytes;
};

class ChannelQueue {
 public:
  ChannelQueue();
  ~ChannelQueue();
  // Stores the body under the next data id (one process-wide atomic counter, wrapping).
  std::uint32_t push(ChannelBody body);
  // Removes and returns the body under that id.
  std::optional<ChannelBody> take(std::uint32_t id);
  std::size_t size() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessary::bridge
