// Where a download is saved without asking.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tessary::host {

// The file name a server or page suggested, reduced to one plain name: only its last path
// component, no control characters, never "." or ".." or hidden behind a leading dot-only name.
// "download" when nothing usable remains.
std::string safe_download_name(std::string_view suggested);

// `folder` / `name`, or "stem (1).ext", "stem (2).ext", ... for the first name that does not
// exist yet, so a download never replaces an existing file.
std::filesystem::path unique_download_path(
    const std::filesystem::path& folder, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace tessary::host
