/*
 * Collects what the running shell knows into one BridgeScriptInputs and leaves the ordering of the
 * final list to assemble_bridge_scripts.
 */
#include "shell/bridge_scripts.hpp"

#include "bridge/scripts.hpp"
#include "context/application_context.hpp"
#include "shell/shell.hpp"

namespace tessary::bridge {

std::vector<BridgeScript> build_bridge_scripts(const Shell& shell, std::string_view window_label,
                                               std::string_view webview_label,
                                               bool use_https_scheme) {
  BridgeScriptInputs inputs;
  inputs.post_message_script = shell.post_message_script();
  inputs.forms = shell.forms();
  inputs.freeze_prototype = shell.context().config.app.freeze_prototype;
  inputs.use_https_scheme = use_https_scheme;
  inputs.window_label = std::string(window_label);
  inputs.webview_label = std::string(webview_label);
  // Module scripts are added in the order of shell.modules(), one entry per module, so changing
  // that order changes the order handed to the assembler.
  for (const auto& module : shell.modules())
    inputs.module_scripts.push_back(module->init_script(shell));
  return assemble_bridge_scripts(inputs);
}

}  // namespace tessary::bridge
