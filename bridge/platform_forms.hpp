// What the bridge scripts are made for on one platform: how pages see the shell's schemes and
// names there, and a script the host places in every document.
#pragma once

#include <string>

namespace tessary {

// Platform forms of the shell's schemes and names, as pages see them.
struct PlatformForms {
  std::string os_name;             // "windows" or "linux"
  std::string local_origin;        // "http://shell.localhost" or "shell://localhost"
  std::string local_origin_https;  // "https://shell.localhost" (same as local_origin where no https
                                   // form exists)
  std::string path_separator;      // "\\" or "/"
  std::string path_delimiter;      // ";" or ":"
  bool windows_paths = false;      // path commands follow Windows rules
  // Each iframe posts on a message channel of its own, which tells the shell the document that
  // asked; elsewhere every document's messages come on the top document's channel.
  bool frames_have_own_channel = false;
};

struct BridgeScript {
  std::string text;
  bool main_frame_only = true;
};

}  // namespace tessary
