// The access gate every call passes after its invoke key has been verified.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/grants.hpp"

namespace tessary::access {

class AccessAuthority;

// How a command key names its handler: "plugin:" + module + "|" + command, or an application call.
struct CallTarget {
  bool module_call = false;
  std::string module;   // module calls only
  std::string command;  // text after the first bar (up to a second bar), or the whole key
};
CallTarget split_command_key(std::string_view key);

// The platform's form of the local origin, given by the host: "http://shell.localhost" on
// Windows and the pipe host, "shell://localhost" on Linux.
struct LocalOriginForm {
  std::string scheme = "http";  // the https variant is derived when scheme is http
  std::string host = "shell.localhost";
  std::vector<std::string> custom_schemes;  // registered custom URI schemes; none here
};

struct GateOutcome {
  std::optional<std::string> refusal;  // "Command <key> not allowed by ACL"
  std::vector<GrantEntry> grants;      // matching entries handed on to the command
  CallTarget target;
};

// Holds the authority behind one lock, taken only for one lookup and the flag read.
class Gate {
 public:
  Gate(std::shared_ptr<const AccessAuthority> authority, LocalOriginForm local_form);
  ~Gate();
  GateOutcome check(std::string_view key, std::string_view window_label,
                    std::string_view webview_label, std::string_view page_url) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessary::access
