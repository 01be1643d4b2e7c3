// Module "app": the application's identity and application-wide settings.
#pragma once

#include <memory>

#include "shell/module.hpp"

namespace tessary::modules {

// register_listener and remove_listener have no handler here; the shell answers them as not found.
std::unique_ptr<CommandModule> make_app_module();

}  // namespace tessary::modules
