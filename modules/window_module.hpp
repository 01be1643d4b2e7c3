// Module "window": the shell's windows, their state, monitors and changes.
#pragma once

#include <memory>

#include "shell/module.hpp"

namespace tessary::modules {

// 75 handlers (every window command except set_badge_label, activity_name and scene_identifier).
// Sizes and positions are physical pixels. Setters validate "value" and hand it, normalised, to
// NativeWindow::apply under the command's own name:
//   sizes {"width","height"}, positions {"x","y"} (logical inputs converted at the window's scale),
//   colours [r,g,b,a] or null, images {"width","height","rgba"(binary)}, texts, booleans.
std::unique_ptr<CommandModule> make_window_module();

}  // namespace tessary::modules
