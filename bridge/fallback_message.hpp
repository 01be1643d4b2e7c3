// The message-channel form of a call: a JSON text posted with window.ipc.postMessage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace tessary::bridge {

struct FallbackMessage {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  Json payload;         // null when the message has none
  HttpHeaders headers;  // options.headers, in the order given
  bool custom_protocol_ipc_blocked = false;
  std::string invoke_key;
};

// Either the message, or the reader's message saying why the text is not one.
struct FallbackParse {
  std::optional<FallbackMessage> message;
  std::string error;
};

// A text longer than kMaxJsonBody is refused unread.
FallbackParse parse_fallback_message(std::string_view text);

}  // namespace tessary::bridge
