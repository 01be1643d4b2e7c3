// Feeds the local origin hostile request URLs and raw paths. Checks that nothing crashes, that an
// answer is either a file of the table or a plain-text failure, and that HTML comes out as valid
// UTF-8. Input: the first byte picks the platform form, the rest is the URL (or, with the second
// bit set, a raw request path handed to the resolver).
#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "context/assets.hpp"
#include "context/utf8.hpp"

namespace {

using namespace tessary;

std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                             out.data())) {
    std::abort();
  }
  out.resize(size);
  return out;
}

// A table with nested folders, an index per folder, a name with an escaped byte and an HTML file
// that is not valid UTF-8, so every fallback and the text repair are reachable.
AssetTable fixture_table() {
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
  files["/index.html"] = compress("<!doctype html><p>home</p>");
  files["/about.html"] = compress("<p>about</p>");
  files["/docs/index.html"] = compress("<p>docs</p>");
  files["/docs/guide/intro.html"] = compress("<p>intro \xff\xfe broken</p>");
  files["/assets/app.js"] = compress("console.log(1)");
  files["/assets/style.css"] = compress("body{}");
  files["/assets/a b.svg"] = compress("<svg/>");
  files["/data.json"] = compress("{}");
  return AssetTable(std::move(files));
}

bool bytes_equal(const Bytes& bytes, std::string_view text) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const AssetTable table = fixture_table();
  static const AssetTable embedded = embedded_assets();
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const AssetTable& assets = (mode & 4) ? embedded : table;

  if (mode & 2) {
    try {
      const ResolvedAsset asset = resolve_local_asset(assets, input);
      if (!assets.contains(asset.key) || !asset.key.starts_with("/")) std::abort();
      if (asset.key.find("//") != std::string::npos) std::abort();
    } catch (const std::runtime_error&) {
      // No file and no fallback: the expected answer for a table without index.html.
    }
    return 0;
  }

  const std::string_view origin = (mode & 1) ? "http://shell.localhost" : "shell://localhost";
  const HttpResponse response = answer_local_request(assets, input, origin, "https://app.tsy.io");
  if (response.status == 200) {
    bool html = false;
    for (const auto& [name, value] : response.headers) {
      if (name == "Content-Type" && value.starts_with("text/html")) html = true;
    }
    if (html && !is_valid_utf8(response.body)) std::abort();
  } else if (response.status == 500) {
    if (response.headers.size() != 1 || !is_valid_utf8(response.body)) std::abort();
    if (bytes_equal(response.body, "")) std::abort();
  } else {
    std::abort();
  }
  return 0;
}
