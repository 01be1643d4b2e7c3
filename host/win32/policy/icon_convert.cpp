/*
 * Turns RGBA pixels into the BGRA bitmap and per-pixel mask of a system icon, refusing a buffer
 * that is empty or mis-sized before writing anything.
 */
#include "host/win32/policy/icon_convert.hpp"

#include <stdexcept>

namespace tessary::host {

SystemIconBits to_system_icon_bits(const IconImage& image) {
  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  if (pixels == 0 || image.rgba.size() != pixels * 4) {
    throw std::invalid_argument("icon pixels do not match its width and height");
  }
  SystemIconBits bits;
  bits.width = image.width;
  bits.height = image.height;
  bits.bgra.resize(image.rgba.size());
  bits.mask.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* in = &image.rgba[i * 4];
    std::uint8_t* out = &bits.bgra[i * 4];
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = in[3];
    // The cast wraps: alpha 255 gives 0, alpha 0 gives 1 and alpha 128 gives 129.
    bits.mask[i] = static_cast<std::uint8_t>(in[3] + 1);
  }
  return bits;
}

}  // namespace tessary::host
