// The scripts placed in every document, rendered by the shell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "bridge/platform_forms.hpp"

namespace tessary::bridge {

// The invoke key: 16 bytes from the OS's cryptographic source, Z85-encoded to 20 characters.
std::string generate_invoke_key();

// The post-message script, rendered once per process with the invoke key.
std::string render_post_message_script(std::string_view invoke_key, const PlatformForms& forms);

// The script that defines window.ipc over the host's message channel. On WebKitGTK every message
// is prefixed with `message_token` (the web view's own) and the sending document's address.
std::string web_message_script(const PlatformForms& forms, std::string_view message_token = {});

// The command key of the channel-fetch command.
inline constexpr std::string_view kFetchChannelDataCommand = "plugin:__SHELL_CHANNEL__|fetch";

// Everything the list of one web view is made from, so it can be assembled without a shell.
struct BridgeScriptInputs {
  std::string post_message_script;
  PlatformForms forms;
  bool freeze_prototype = false;
  bool use_https_scheme = false;
  std::string window_label;
  std::string webview_label;
  std::vector<std::string> module_scripts;  // in module registration order, empty ones skipped
};
std::vector<BridgeScript> assemble_bridge_scripts(const BridgeScriptInputs& inputs);

// Initialization scripts of the built-in modules (unwrapped; the list builder wraps them).
std::string path_module_script(const PlatformForms& forms);
std::string event_module_script();
std::string window_module_script(const PlatformForms& forms);   // drag regions
std::string webview_module_script(const PlatformForms& forms);  // Ctrl+Shift+I

// The script that listen evaluates: records listener `listener_id` for `event` in the page's
// listener registry, with its target and the page callback `handler`.
std::string listen_script(std::string_view event, std::uint32_t listener_id, const Json& target,
                          std::uint32_t handler);

}  // namespace tessary::bridge
