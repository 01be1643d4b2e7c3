// Module "event": listen, unlisten, emit and emit_to over the shell's EventHub.
#pragma once

#include <memory>

#include "shell/module.hpp"

namespace tessary::modules {

std::unique_ptr<CommandModule> make_event_module();

}  // namespace tessary::modules
