/*
 * Checks where the profile's data, cache and cookie file are placed, given the base folders and
 * the application's identifier.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/gtk/policy/profile_dir.hpp"

namespace tessary::host {
namespace {

TEST(GtkProfileDir, FoldersNamedByIdentifierUnderDataAndCacheHomes) {
  const auto dirs =
      resolve_profile_dirs({"/home/u/.local/share", "/home/u/.cache", "/home/u"}, "io.tsy.app");
  EXPECT_EQ(dirs.data, "/home/u/.local/share/io.tsy.app");
  EXPECT_EQ(dirs.cache, "/home/u/.cache/io.tsy.app");
  // Cookies belong to the data folder, so clearing the cache does not lose them.
  EXPECT_EQ(dirs.cookies, "/home/u/.local/share/io.tsy.app/cookies.sqlite");
}

TEST(GtkProfileDir, UnusableHomesFallBackUnderHome) {
  // XDG: an empty or relative base folder is ignored.
  const auto dirs = resolve_profile_dirs({"", "relative/cache", "/home/u"}, "io.tsy.app");
  EXPECT_EQ(dirs.data, "/home/u/.local/share/io.tsy.app");
  EXPECT_EQ(dirs.cache, "/home/u/.cache/io.tsy.app");
  // Without a home folder there is nothing to fall back on, so this throws.
  EXPECT_THROW(resolve_profile_dirs({"", "", ""}, "io.tsy.app"), std::runtime_error);
}

TEST(GtkProfileDir, IdentifierMustBeOneFolderName) {
  // Separators or dot names would lead to a different folder than one directly below the base.
  for (const char* bad : {"", ".", "..", "a/b", "../x", "a\\b"}) {
    EXPECT_THROW(resolve_profile_dirs({"/d", "/c", "/h"}, bad), std::runtime_error) << bad;
  }
}

}  // namespace
}  // namespace tessary::host
