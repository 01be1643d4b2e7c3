#pragma once

#include <cstdint>
#include <vector>

namespace tessary {

// RGBA pixels, row by row from the top, not premultiplied.
struct IconImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const IconImage&) const = default;
};

}  // namespace tessary
