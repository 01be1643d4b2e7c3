// Module "path": path texts by the platform's rules, and the base directories.
#pragma once

#include <memory>

#include "modules/base_directories.hpp"
#include "shell/module.hpp"

namespace tessary::modules {

// Windows rules when the backend's forms say so, POSIX rules otherwise. `folders` supplies the
// system's folders (system_folders() in the program, a table in tests).
std::unique_ptr<CommandModule> make_path_module(FolderLookup folders = system_folders());

}  // namespace tessary::modules
