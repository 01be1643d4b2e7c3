// How failure texts name a value of the wrong form, e.g. `string "x"` in `invalid type: string
// "x", expected u32`. Command arguments and listener targets read their payloads alike, so a page
// sees one wording for both.
#pragma once

#include <string>

#include "bridge/call.hpp"

namespace tessary::bridge {

std::string describe_value(const Json& value);

}  // namespace tessary::bridge
