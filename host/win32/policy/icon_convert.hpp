// The default window icon as CreateIcon wants it on Windows.
#pragma once

#include <cstdint>
#include <vector>

#include "context/icon_image.hpp"

namespace tessary::host {

struct SystemIconBits {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgra;  // the XOR bitmap, 32 bits per pixel
  std::vector<std::uint8_t> mask;  // one byte per pixel: alpha + 1, modulo 256
};

// Throws std::invalid_argument when the pixel buffer does not hold width × height × 4 bytes.
SystemIconBits to_system_icon_bits(const IconImage& image);

}  // namespace tessary::host
