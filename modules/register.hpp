// The shell's built-in command modules.
#pragma once

namespace tessary {

class Shell;

// Registers, in this order: path, event, window, webview, app, resources, image, menu and the
// channel module. No tray module exists on this platform.
void register_builtin_modules(Shell& shell);

}  // namespace tessary
