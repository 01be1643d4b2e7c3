// Prints the bridge scripts of a Windows-form web view labelled "main", with a fixed invoke key,
// as JSON: {"invokeKey", "webMessage", "scripts": [...]}. The page-script tests run them.
#include <iostream>

#include "bridge/scripts.hpp"

int main(int argc, char** argv) {
  using namespace tessary;
  const std::string key = "abcdefghij0123456789";
  bridge::BridgeScriptInputs in;
  in.forms = {"windows", "http://shell.localhost", "https://shell.localhost", "\\", ";", true};
  in.post_message_script = bridge::render_post_message_script(key, in.forms);
  in.freeze_prototype = argc > 1 && std::string(argv[1]) == "--freeze-prototype";
  in.window_label = "main";
  in.webview_label = "main";
  in.module_scripts = {bridge::path_module_script(in.forms), bridge::event_module_script(),
                       bridge::window_module_script(in.forms),
                       bridge::webview_module_script(in.forms)};
  Json scripts = Json::array();
  for (const auto& script : bridge::assemble_bridge_scripts(in)) scripts.push_back(script.text);
  Json listen = bridge::listen_script("a:b", 3, {{"kind", "Any"}}, 77);
  std::cout << Json{
      {"invokeKey", key},
      {"webMessage", bridge::web_message_script(in.forms)},
      {"scripts", scripts},
      {"listen",
       listen}}.dump();
  return 0;
}
