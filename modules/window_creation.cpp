#include "modules/window_creation.hpp"

#include <exception>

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
  // The web view is ready later: the call is answered then, from the loop, or with the
  // creation's error.
  call.shell().create_window_later(definition, [reply = call.inv.reply](std::exception_ptr error) {
    if (!error) return reply.ok(nullptr);
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      reply.send({CallReply::Kind::Error,
                  Json(e.what()).dump(-1, ' ', false, Json::error_handler_t::replace),
                  {}});
    } catch (...) {
      reply.error("creating the window failed");
    }
  });
  return Result::later();
}

}  // namespace tessary::modules
