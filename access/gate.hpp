// The access gate every call passes after its invoke key has been verified.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/grants.hpp"
#include "access/origin.hpp"

namespace tessary::access {

class AccessAuthority;

// How a command key names its handler: "plugin:" + module + "|" + command, or an application call.
struct CallTarget {
  bool module_call = false;
  std::string module;   // module calls only
  std::string command;  // text after the first bar (up to a second bar), or the whole key
};
// For "plugin:" keys the module is the text before the first bar and the command the text
// between the first and a second bar (empty without a bar; text after a second bar is ignored).
CallTarget split_command_key(std::string_view key);

// The key of the channel data fetch, which passes the gate from any origin.
inline constexpr std::string_view channel_fetch_key = "plugin:__SHELL_CHANNEL__|fetch";

// The texts a page receives when a call is refused; the names in them are cut as echoed() cuts.
std::string not_allowed_message(std::string_view key);          // the gate's refusal
std::string plugin_not_found_message(std::string_view module);  // no module of that name
// A module call whose module lacks the command (pass the command name), or an application call
// nobody handles (pass the whole key).
std::string command_not_found_message(std::string_view name);

// LocalOriginForm is declared in access/origin.hpp.

struct GateOutcome {
  std::optional<std::string> refusal;  // "Command <key> not allowed by ACL"
  std::vector<GrantEntry> grants;      // matching entries handed on to the command
  CallTarget target;
};

// Holds the authority behind one lock, taken only for one lookup and the flag read.
// A call is gated when it is a module call, when the application declared a manifest, or when
// the page is remote; a gated call without a matching grant is refused, except the channel
// data fetch.
class Gate {
 public:
  Gate(std::shared_ptr<const AccessAuthority> authority, LocalOriginForm local_form);
  ~Gate();
  GateOutcome check(std::string_view key, std::string_view window_label,
                    std::string_view webview_label, std::string_view page_url) const;

  // The decision alone, without copying grant entries or splitting the key into strings.
  bool allows(std::string_view key, std::string_view window_label, std::string_view webview_label,
              std::string_view page_url) const;

  const OriginClassifier& classifier() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessary::access
