// Images held in the shell's resource table, named by pages with a resource id.
#pragma once

#include <memory>

#include "context/icon_image.hpp"
#include "modules/table_module.hpp"
#include "shell/resources.hpp"

namespace tessary::modules {

class ImageResource : public Resource {
 public:
  explicit ImageResource(IconImage pixels) : image(std::move(pixels)) {}
  const IconImage image;
};

// An image argument: the resource id of an image, or an object with "rgba" (byte values),
// "width" and "height". Throws std::invalid_argument (wrong form) or CommandError (unknown rid).
IconImage read_image(const Json& value, const ResourceTable& resources);
// Checks that rgba holds exactly width × height × 4 bytes; throws std::invalid_argument.
void check_image_size(const IconImage& image);
// The form an image is handed to a backend in.
Json image_json(const IconImage& image);

std::unique_ptr<CommandModule> make_image_module();
std::unique_ptr<CommandModule> make_resources_module();

inline constexpr std::string_view kFromBytesRefusal =
    "decoding images from bytes is not part of this build";
inline constexpr std::string_view kFromPathRefusal =
    "loading images from files is not part of this build";

}  // namespace tessary::modules
