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

// The first (32 x 32) image of icons/icon.ico, decoded at build time.
IconImage default_window_icon();

}  // namespace tessary
