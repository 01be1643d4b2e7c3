/*
 * Checks how a download gets its file name: the suggestion is first reduced to one harmless name,
 * then a free path is found for it in the folder.
 */
#include <gtest/gtest.h>

#include <set>

#include "host/gtk/policy/download_name.hpp"

namespace tessary::host {
namespace {

TEST(GtkDownloadName, SuggestedNamesCannotLeaveTheFolder) {
  // Both kinds of slash separate folders, and only the last part is kept. Control characters and
  // trailing dots and spaces go; if nothing usable is left, the name is `download`.
  const std::pair<const char*, const char*> cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\evil.exe", "evil.exe"},
      {"a\nb\x01.txt", "ab.txt"},
      {"..", "download"},
      {"", "download"},
      {"dir/", "download"},
      {"name. . ", "name"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safe_download_name(in), out) << in;
  EXPECT_LE(safe_download_name(std::string(400, 'x') + ".zip").size(), 255u);
  // Shortening takes from the stem, so the extension survives.
  EXPECT_TRUE(safe_download_name(std::string(400, 'x') + ".zip").ends_with(".zip"));
}

TEST(GtkDownloadName, ExistingFilesAreNeverReplaced) {
  std::set<std::string> existing = {"/dl/a.txt", "/dl/a (1).txt", "/dl/noext"};
  const auto exists = [&](const std::filesystem::path& p) {
    return existing.count(p.string()) > 0;
  };
  EXPECT_EQ(unique_download_path("/dl", "b.txt", exists), "/dl/b.txt");
  EXPECT_EQ(unique_download_path("/dl", "a.txt", exists), "/dl/a (2).txt");
  EXPECT_EQ(unique_download_path("/dl", "noext", exists), "/dl/noext (1)");
  // A leading dot does not start an extension, so the number goes at the end.
  EXPECT_EQ(
      unique_download_path("/dl", ".hidden", [](const auto& p) { return p == "/dl/.hidden"; }),
      "/dl/.hidden (1)");
}

}  // namespace
}  // namespace tessary::host
