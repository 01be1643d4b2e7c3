#include "modules/bundle_type.hpp"

namespace tessary::modules {

// Packaging finds this text in the executable's data and overwrites the last three letters in
// place. It is kept (used) and read through volatile so no compiler folds the letters into code.
[[gnu::used]] volatile char tessary_bundle_type_marker[kBundleMarkerLength + 1] =
    "__SHELL_BUNDLE_TYPE_VAR_NSS";

std::string bundle_marker() {
  std::string marker(kBundleMarkerLength, '\0');
  for (std::size_t i = 0; i < kBundleMarkerLength; ++i) marker[i] = tessary_bundle_type_marker[i];
  return marker;
}

std::optional<std::string> bundle_type_of(std::string_view marker) {
  if (marker.size() != kBundleMarkerLength || !marker.starts_with(kBundleMarkerPrefix)) {
    return std::nullopt;
  }
  const std::string_view letters = marker.substr(kBundleMarkerPrefix.size());
  if (letters == "DEB") return "deb";
  if (letters == "RPM") return "rpm";
  if (letters == "APP") return "appimage";
  if (letters == "MSI") return "msi";
  if (letters == "NSS") return "nsis";
  return std::nullopt;
}

}  // namespace tessary::modules
