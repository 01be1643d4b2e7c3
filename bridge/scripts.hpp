// The scripts placed in every document, rendered by the shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/backend.hpp"

namespace tessary {
class Shell;
}

namespace tessary::bridge {

// The invoke key: 16 bytes from the OS's cryptographic source, Z85-encoded to 20 characters.
std::string generate_invoke_key();

// The post-message script, rendered once per process with the invoke key.
std::string render_post_message_script(std::string_view invoke_key, const PlatformForms& forms);

// The script that defines window.ipc over the host's message channel.
std::string web_message_script(const PlatformForms& forms);

// The bridge script list of a new web view, in registration order.
std::vector<BridgeScript> build_bridge_scripts(const Shell& shell, std::string_view window_label,
                                               std::string_view webview_label,
                                               bool use_https_scheme);

}  // namespace tessary::bridge
