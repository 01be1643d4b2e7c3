/*
 * Works out profile paths by path arithmetic alone; no folder is looked up or created here.
 */
#include "host/gtk/policy/profile_dir.hpp"

#include <stdexcept>

namespace tessary::host {
namespace {

namespace fs = std::filesystem;

// `home` matters only when `given` is unusable: home "/home/u" with fallback ".cache" gives
// "/home/u/.cache", while an empty home does no harm if both bases are absolute.
fs::path usable_home(const fs::path& given, const fs::path& home, const char* fallback) {
  if (!given.empty() && given.is_absolute()) return given;
  if (home.empty() || !home.is_absolute()) {
    throw std::runtime_error("no absolute home folder for the web view profile");
  }
  return home / fallback;
}

// One folder name: the identifier must not climb out of, or reach beside, the base folder.
void check_identifier(std::string_view identifier) {
  bool bad = identifier.empty() || identifier == "." || identifier == "..";
  // Backslash is refused on Linux too, and so is a NUL, which would cut the name short in a
  // C-string file call.
  for (char c : identifier) bad = bad || c == '/' || c == '\\' || c == '\0';
  if (bad) {
    throw std::runtime_error("application identifier \"" + std::string(identifier) +
                             "\" cannot name a profile folder");
  }
}

}  // namespace

ProfileDirs resolve_profile_dirs(const XdgHomes& homes, std::string_view identifier) {
  const fs::path data_home = usable_home(homes.data_home, homes.home, ".local/share");
  const fs::path cache_home = usable_home(homes.cache_home, homes.home, ".cache");
  check_identifier(identifier);
  ProfileDirs dirs;
  dirs.data = data_home / identifier;
  dirs.cache = cache_home / identifier;
  dirs.data = dirs.data.lexically_normal();
  dirs.cache = dirs.cache.lexically_normal();
  // Derived after the normalization above, so that the database path starts with exactly `data`.
  dirs.cookies = dirs.data / "cookies.sqlite";
  return dirs;
}

}  // namespace tessary::host
