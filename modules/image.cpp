/*
 * Pixel data enters as JSON, is checked against its width and height, and is kept in the shell's
 * resource table under the id handed back to the page. Later calls name the image by that id, and
 * read_image accepts either an id or inline pixels. The commands that would decode a file or
 * encoded bytes refuse outright. Closing works on the same table and goes by id alone, whatever
 * the type of the resource.
 */
#include "modules/image.hpp"

#include "shell/shell.hpp"

namespace tessary::modules {
namespace {

// A binary value is taken whole; an array is converted item by item through read_u8, and an empty
// array gives an empty buffer.
Bytes read_bytes(const Json& value) {
  if (value.is_binary()) return value.get_binary();
  if (!value.is_array())
    throw std::invalid_argument(unexpected_value(value, "a sequence of bytes"));
  Bytes bytes;
  bytes.reserve(value.size());
  for (const auto& item : value) bytes.push_back(read_u8(item));
  return bytes;
}

std::shared_ptr<ImageResource> find_image(const ResourceTable& resources, std::uint32_t rid) {
  auto image = resources.get<ImageResource>(rid);
  if (!image) throw CommandError("image with rid " + std::to_string(rid) + " not found");
  return image;
}

class ImageModule : public TableModule {
 public:
  ImageModule() : TableModule("image") {
    // Decoding is not built in; refuse before looking at the arguments at all.
    on("from_bytes",
       [](const Call&) -> Result { throw CommandError(std::string(kFromBytesRefusal)); });
    on("from_path",
       [](const Call&) -> Result { throw CommandError(std::string(kFromPathRefusal)); });
    on("new", [](const Call& c) -> Result {
      IconImage image;
      image.rgba = c.args.read("rgba", read_bytes);
      image.width = c.args.u32("width");
      image.height = c.args.u32("height");
      // The size check concerns three arguments together, so its failure is turned by hand into an
      // argument error that names rgba.
      try {
        check_image_size(image);
      } catch (const std::invalid_argument& e) {
        throw invalid_args(c.args.command(), "rgba", e.what());
      }
      return c.shell().resources().add(std::make_shared<ImageResource>(std::move(image)));
    });
    on("rgba", [](const Call& c) -> Result {
      return Result::bytes(find_image(c.shell().resources(), c.args.u32("rid"))->image.rgba);
    });
    on("size", [](const Call& c) -> Result {
      // The shared pointer keeps the image alive for both reads, even if the id is closed
      // meanwhile.
      const auto image = find_image(c.shell().resources(), c.args.u32("rid"));
      return Json{{"width", image->image.width}, {"height", image->image.height}};
    });
  }
};

class ResourcesModule : public TableModule {
 public:
  ResourcesModule() : TableModule("resources") {
    on("close", [](const Call& c) -> Result {
      const std::uint32_t rid = c.args.u32("rid");
      if (!c.shell().resources().close(rid)) {
        throw CommandError("resource with rid " + std::to_string(rid) + " not found");
      }
      return nullptr;
    });
  }
};

}  // namespace

// For a 2x2 image the buffer must be 16 bytes; 12 bytes gives an error stating both numbers.
void check_image_size(const IconImage& image) {
  const std::uint64_t expected = std::uint64_t{image.width} * image.height * 4;
  if (image.rgba.size() != expected) {
    throw std::invalid_argument("invalid value: " + std::to_string(image.rgba.size()) +
                                " bytes of RGBA data for a " + std::to_string(image.width) + "x" +
                                std::to_string(image.height) + " image, expected " +
                                std::to_string(expected));
  }
}

IconImage read_image(const Json& value, const ResourceTable& resources) {
  // The stored image is copied out, so the result stays usable after its id is closed.
  if (value.is_number()) return find_image(resources, read_u32(value))->image;
  if (!value.is_object()) {
    throw std::invalid_argument(unexpected_value(value, "an image resource id or an RGBA image"));
  }
  IconImage image;
  // Fields are looked for in this order before any is read, so an object lacking several reports
  // the first one missing, and the at() calls below cannot fail on an absent key.
  for (const char* key : {"rgba", "width", "height"}) {
    if (!value.contains(key))
      throw std::invalid_argument(std::string("missing field `") + key + "`");
  }
  image.rgba = read_bytes(value.at("rgba"));
  image.width = read_u32(value.at("width"));
  image.height = read_u32(value.at("height"));
  check_image_size(image);
  return image;
}

Json image_json(const IconImage& image) {
  return {{"width", image.width}, {"height", image.height}, {"rgba", Json::binary(image.rgba)}};
}

std::unique_ptr<CommandModule> make_image_module() {
  return std::make_unique<ImageModule>();
}
std::unique_ptr<CommandModule> make_resources_module() {
  return std::make_unique<ResourcesModule>();
}

}  // namespace tessary::modules
