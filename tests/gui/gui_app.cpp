// Tessary as built, with two settings taken from the environment for GUI tests only:
// TESSARY_TEST_START_URL replaces the main window's start address (a local server standing in
// for the hosted application) and TESSARY_TEST_FRONTEND_DIR replaces the local asset table
// with the files of its folders (separated by ':'; the first folder's file wins a name both
// have). The product itself reads neither.
#include <brotli/encode.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <ranges>
#include <string_view>

#include "host/gtk/gtk_backend.hpp"
#include "src/run.hpp"

namespace {

using namespace tessary;

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(raw.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             raw.size(), raw.data(), &size, out.data())) {
    throw std::runtime_error("brotli failed");
  }
  out.resize(size);
  return out;
}

AssetTable load_assets(std::string_view folders) {
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> table;
  for (const auto part : std::views::split(folders, ':')) {
    const std::filesystem::path folder(std::string_view(part.begin(), part.end()));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<std::uint8_t> raw((std::istreambuf_iterator<char>(in)), {});
      table.emplace("/" + entry.path().lexically_relative(folder).generic_string(), compress(raw));
    }
  }
  return AssetTable(std::move(table));
}

}  // namespace

int main() {
  const char* start_url = std::getenv("TESSARY_TEST_START_URL");
  const char* frontend = std::getenv("TESSARY_TEST_FRONTEND_DIR");
  std::unique_ptr<Backend> backend;
  try {
    backend = host::make_gtk_backend();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return kStartupFailureStatus;
  }
  StartupParts parts;
  parts.build_context = [&] {
    ApplicationContext context = build_application_context();
    if (start_url) {
      for (auto& window : context.config.app.windows) {
        if (window.label == "main") window.url = StartAddress::parse(start_url);
      }
    }
    if (frontend) context.assets = load_assets(frontend);
    return context;
  };
  parts.context_ready = [](Backend& b, const ApplicationContext& context) {
    host::set_gtk_app_info(b, {context.config.identity.identifier, context.default_window_icon,
                               context.config.identity.product_name});
  };
  const int status = start(*backend, parts, write_standard_error_line);
  std::fflush(nullptr);
  std::exit(status);  // as the product does: the loop has ended
}
