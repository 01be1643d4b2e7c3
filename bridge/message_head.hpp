// The head of a call on the message channel: the members the shell needs before it looks at the
// rest of the text. The bridge writes them first, so the invoke key and the access decision are
// settled from a bounded prefix, and a text without the key costs no more than that prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::bridge {

// How far into a message the head may reach. A command key is a short text; the rest of the head
// is the 20-character invoke key and two numbers.
inline constexpr std::size_t kMaxMessageHead = 4096;

struct MessageHead {
  std::string invoke_key;
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string document;  // the asking document's id, when the head carries one
};

// Either the head, or the message saying why the text does not begin with one.
struct MessageHeadScan {
  std::optional<MessageHead> head;
  std::string error;
};

// Reads the first members of the message object, in any order, until `__SHELL_INVOKE_KEY__`,
// `cmd`, `callback`, `error` and `document` are all read, or the four without `document` are and
// another member begins; nothing past them is looked at, and nothing past kMaxMessageHead bytes.
// Any other member before the four, or the end of the object, ends the scan with "missing field"
// for the first of the four not read (the key first). A `document` must be a document id.
MessageHeadScan scan_message_head(std::string_view text);

}  // namespace tessary::bridge
