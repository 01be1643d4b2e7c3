// Where a web view keeps its browsing profile on a desktop that follows the XDG base directories.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessary::host {

// The user's base folders as the platform reports them. An empty or relative data or cache home
// is not usable (the XDG rules say to ignore it) and falls back to the folder under `home`.
struct XdgHomes {
  std::filesystem::path data_home;   // e.g. ~/.local/share
  std::filesystem::path cache_home;  // e.g. ~/.cache
  std::filesystem::path home;
};

struct ProfileDirs {
  std::filesystem::path data;     // cookies, storage, everything that must persist
  std::filesystem::path cache;    // what may be thrown away
  std::filesystem::path cookies;  // the cookie database inside `data`
};

// The profile folders of an application: a folder named exactly like `identifier` under the data
// home and under the cache home. Every web view of the application keeps its profile there; a
// window definition's `dataDirectory` is carried but not applied, because the definitions that
// can name one come from pages, and a page must not choose where the shell creates folders.
// Throws std::runtime_error when the identifier cannot be one folder name, or when no absolute
// base folder is known.
ProfileDirs resolve_profile_dirs(const XdgHomes& homes, std::string_view identifier);

}  // namespace tessary::host
