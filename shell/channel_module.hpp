// The built-in module "__SHELL_CHANNEL__": its one command, fetch, hands a page a queued body.
#pragma once

#include <memory>

#include "shell/module.hpp"

namespace tessary::bridge {

class ChannelModule final : public CommandModule {
 public:
  std::string_view name() const override { return "__SHELL_CHANNEL__"; }
  bool handle(Invocation& invocation) override;
};

std::unique_ptr<CommandModule> make_channel_module();

}  // namespace tessary::bridge
