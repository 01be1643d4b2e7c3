// The installer kind recorded in the executable by the packaging step.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::modules {

inline constexpr std::string_view kBundleMarkerPrefix = "__SHELL_BUNDLE_TYPE_VAR_";
inline constexpr std::size_t kBundleMarkerLength = 27;

// "DEB" -> "deb", "RPM" -> "rpm", "APP" -> "appimage", "MSI" -> "msi", "NSS" -> "nsis"; any other
// marker (or one of the wrong length or prefix) -> nothing.
std::optional<std::string> bundle_type_of(std::string_view marker);

// The marker as it is stored in this executable right now.
std::string bundle_marker();

}  // namespace tessary::modules
