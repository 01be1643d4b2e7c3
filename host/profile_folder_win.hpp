// The folder a web view keeps its browsing profile in on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::host {

// `local_app_data` is the known folder %LOCALAPPDATA%. Without a configured data directory the
// profile is the folder named by the application identifier inside it; a relative data
// directory is taken inside it too, an absolute one as it is.
std::string profile_folder(std::string_view local_app_data, std::string_view identifier,
                           const std::optional<std::string>& data_directory);

}  // namespace tessary::host
