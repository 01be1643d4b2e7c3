/*
 * Resolves the configured data directory, or else the identifier, against `local_app_data`; an
 * empty directory string counts as not configured and falls back too.
 */
#include "host/profile_folder_win.hpp"

#include "host/runtime_search.hpp"

namespace tessary::host {

std::string profile_folder(std::string_view local_app_data, std::string_view identifier,
                           const std::optional<std::string>& data_directory) {
  if (data_directory && !data_directory->empty()) {
    return resolve_windows_path(local_app_data, *data_directory);
  }
  return resolve_windows_path(local_app_data, identifier);
}

}  // namespace tessary::host
