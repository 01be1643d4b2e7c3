/*
 * Joins the identifier to the local data folder as text, creating nothing on disk.
 */
#include "host/win32/policy/profile_folder_win.hpp"

#include "host/win32/policy/runtime_search.hpp"

namespace tessary::host {

std::string profile_folder(std::string_view local_app_data, std::string_view identifier) {
  return resolve_windows_path(local_app_data, identifier);
}

}  // namespace tessary::host
