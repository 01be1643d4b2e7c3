// Z85 (ZeroMQ RFC 32): every 4 bytes, read big-endian, become 5 characters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::bridge {

// The input length must be a multiple of 4; returns nullopt otherwise.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> data);
// The input length must be a multiple of 5 and use only the alphabet; returns nullopt otherwise.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace tessary::bridge
