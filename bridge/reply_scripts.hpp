// Scripts the shell evaluates in a page to hand it a reply or a channel message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace tessary::bridge {

inline constexpr std::size_t kDirectJsonLimit = 8192;  // JSON shorter than this goes inline
inline constexpr std::size_t kDirectRawLimit = 1024;   // raw data shorter than this goes inline
inline constexpr std::size_t kParseThreshold = 10240;  // longer objects/arrays use JSON.parse
inline constexpr std::size_t kLiteralCeiling = (std::size_t{1} << 30) - 2;

// A JSON text as a script expression: the text itself, or for an object or array longer than
// the parse threshold a JSON.parse call, while that call stays shorter than the ceiling.
std::string value_expression(std::string_view json);
// new Uint8Array([..]).buffer
std::string array_buffer_expression(const Bytes& bytes);
// [1,2,3]
std::string byte_array_expression(const Bytes& bytes);

std::string run_callback_script(std::uint32_t id, std::string_view expression);
// { message: <expression>, index: <index> }
std::string channel_message_expression(std::string_view expression, std::uint32_t index);
std::string channel_end_script(std::uint32_t channel_id, std::uint32_t index);

// Fetches queued body `data_id` with the channel-fetch command, then runs callback `id` with the
// fetched value, or with { message: value, index } when `index` is given.
std::string fetch_script(std::uint32_t data_id, std::uint32_t id, const std::uint32_t* index);

// console.error(<text as a JSON string literal>)
std::string console_error_script(std::string_view text);

}  // namespace tessary::bridge
