// Reads hostile window-definition JSON. Anything but a definition or a WindowDefinitionError
// naming the fault is a failure (an escaping exception ends the fuzzer as a crash).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "context/window_definition.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const WindowDefinition definition = window_definition_from_json_text(text);
    // A definition read back through its object form reads the same.
    const Json object = Json::parse(text);
    if (!(window_definition_from_json(object) == definition)) std::abort();
  } catch (const WindowDefinitionError& e) {
    if (std::string_view(e.what()).empty()) std::abort();
  }
  return 0;
}
