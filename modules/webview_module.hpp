// Module "webview": the shell's web views and further web view windows.
#pragma once

#include <memory>

#include "shell/module.hpp"

namespace tessary::modules {

// get_all_webviews answers [{"label": ..., "windowLabel": ...}, ...]. create_webview (a second
// web view inside an existing window) is answered with an error: every web view of this shell is
// its window's whole content; create_webview_window opens a window with its own web view.
std::unique_ptr<CommandModule> make_webview_module();

}  // namespace tessary::modules
