// The folder a web view keeps its browsing profile in on Windows.
#pragma once

#include <string>
#include <string_view>

namespace tessary::host {

// `local_app_data` is the known folder %LOCALAPPDATA%; the profile is the folder named by the
// application identifier inside it, for every web view of the application. A window definition's
// `dataDirectory` is carried but not applied: the definitions that can name one come from pages,
// and a page must not choose the folder the shell creates and the runtime keeps cookies in.
std::string profile_folder(std::string_view local_app_data, std::string_view identifier);

}  // namespace tessary::host
