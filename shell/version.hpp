#pragma once

#include <string_view>

namespace tessary {

// The window shell's own version text, reported to pages by plugin:app|shell_version.
inline constexpr std::string_view kShellVersion = "0.1.0";

}  // namespace tessary
