#include "modules/window_creation.hpp"

#include "context/window_definition.hpp"
#include "shell/shell.hpp"

namespace tessary::modules {

Result create_window_from_options(const Call& call) {
  WindowDefinition definition = call.args.read("options", [](const Json& value) {
    if (!value.is_object()) throw std::invalid_argument(unexpected_value(value, "a map"));
    try {
      return window_definition_from_json(value);
    } catch (const WindowDefinitionError& e) {
      throw std::invalid_argument(e.what());
    }
  });
  // An empty label could never be named again: the label argument treats it as "this window".
  if (definition.label.empty()) {
    throw invalid_args(call.args.command(), "options", "window label must not be empty");
  }
  // The definition says whether the window is created at start; a page asking for one wants it now.
  definition.create = true;
  call.shell().create_window(definition);
  return nullptr;
}

}  // namespace tessary::modules
