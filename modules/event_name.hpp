// The rule every event name follows.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessary::modules {

inline constexpr std::string_view kEventNameRule =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Alphabetic or numeric in the Unicode sense (the Alphabetic property, or a general category of
// Nd, Nl or No).
bool is_unicode_alphanumeric(char32_t code_point);

// Every character a letter or digit (Unicode), '-', '/', ':' or '_'; the empty name is valid.
// Text that is not valid UTF-8 is not a valid name.
bool is_valid_event_name(std::string_view name);

}  // namespace tessary::modules
