/*
 * Fills a shell with the built-in command modules, building each through its factory function and
 * passing it straight to register_module. The path module is made without an argument, so it works
 * on the folders from system_folders(); the channel module comes from the bridge namespace, not
 * from modules.
 */
#include "modules/register.hpp"

#include "modules/app_module.hpp"
#include "modules/event_module.hpp"
#include "modules/image.hpp"
#include "modules/menu_module.hpp"
#include "modules/path_module.hpp"
#include "modules/webview_module.hpp"
#include "modules/window_module.hpp"
#include "shell/channel_module.hpp"
#include "shell/shell.hpp"

namespace tessary {

void register_builtin_modules(Shell& shell) {
  // The order is also the order of the modules' scripts in every page.
  shell.register_module(modules::make_path_module());
  shell.register_module(modules::make_event_module());
  shell.register_module(modules::make_window_module());
  shell.register_module(modules::make_webview_module());
  shell.register_module(modules::make_app_module());
  shell.register_module(modules::make_resources_module());
  shell.register_module(modules::make_image_module());
  shell.register_module(modules::make_menu_module());
  shell.register_module(bridge::make_channel_module());
}

}  // namespace tessary
