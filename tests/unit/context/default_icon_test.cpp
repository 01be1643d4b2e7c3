// The default window icon must be the icon file's first image, pixel for pixel. The file is
// decoded here with libpng's row API, independently of the build-time generator.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "context/icon_image.hpp"

namespace tessary {
namespace {

// Cursor over PNG bytes it does not own; the file buffer must outlive it.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

// libpng calls this for each chunk of input and expects exactly the requested length. A short
// supply must go through png_error, which does not return to this function.
void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->at + length > r->size) png_error(png, "read past end");
  std::memcpy(out, r->data + r->at, length);
  r->at += length;
}

TEST(DefaultWindowIcon, IsThePixelIdenticalFirstImageOfTheIconFile) {
  std::ifstream in(TESSARY_ICON_ICO, std::ios::binary);
  const std::vector<std::uint8_t> ico((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
  // A 6-byte header plus one 16-byte directory entry make 22, the least needed to read the first
  // entry.
  ASSERT_GE(ico.size(), 22u);
  // ICO fields are little-endian: the bytes 20 00 read as 32.
  auto u16 = [&](std::size_t at) { return ico[at] | (ico[at + 1] << 8); };
  auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
  ASSERT_EQ(u16(2), 1);  // icon
  ASSERT_EQ(u16(4), 6);  // six images: 32, 16, 24, 48, 64, 256
  // The directory stores a width in one byte, so 256 is written as 0.
  const int sizes[] = {32, 16, 24, 48, 64, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ico[6 + 16 * i], sizes[i]);
    EXPECT_EQ(u16(6 + 16 * i + 4), 1);   // planes
    EXPECT_EQ(u16(6 + 16 * i + 6), 32);  // bits per pixel
  }
  // Byte length and file offset of the first image, at 8 and 12 within its entry.
  const std::size_t length = static_cast<std::size_t>(u32(6 + 8));
  const std::size_t offset = static_cast<std::size_t>(u32(6 + 12));
  ASSERT_LE(offset + length, ico.size());

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Reader reader{ico.data() + offset, length};
  png_set_read_fn(png, &reader, read_from_memory);
  png_read_info(png, info);
  ASSERT_EQ(png_get_image_width(png, info), 32u);
  ASSERT_EQ(png_get_image_height(png, info), 32u);
  ASSERT_EQ(png_get_bit_depth(png, info), 8);
  // With 8-bit RGBA confirmed, a row is exactly 32 * 4 = 128 bytes and needs no conversion before
  // the comparison.
  ASSERT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGBA);
  std::vector<std::uint8_t> pixels(32 * 32 * 4);
  // Rows come out from top to bottom, each placed 128 bytes after the one before.
  for (int row = 0; row < 32; ++row) png_read_row(png, pixels.data() + row * 32 * 4, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  const IconImage icon = default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba, pixels);
}

}  // namespace
}  // namespace tessary
