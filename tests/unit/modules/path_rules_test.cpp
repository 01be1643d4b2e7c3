/*
 * Runs one path class under two rule sets picked by the constructor's flag: false for
 * forward-slash paths, true for Windows paths with drive and share roots. The expectations pair
 * literal inputs with exact results, edge cases such as empty input and bare roots included. Since
 * resolve takes the working directory as an argument, no result depends on where the tests run.
 */
#include "modules/path_rules.hpp"

#include <gtest/gtest.h>

namespace tessary::modules {
namespace {

const PathRules posix(false);
const PathRules win(true);

TEST(PathRules, Posix) {
  EXPECT_EQ(posix.basename("/a/b.txt"), "b.txt");
  EXPECT_EQ(posix.basename("/a/b.txt", std::string_view(".txt")), "b");
  EXPECT_EQ(posix.basename("/a/b/"), "b");
  EXPECT_EQ(posix.basename(".txt", std::string_view(".txt")), ".txt");  // never cut to nothing
  EXPECT_EQ(posix.basename("/"), "");
  EXPECT_EQ(posix.dirname("/a/b/"), "/a");
  EXPECT_EQ(posix.dirname("/a"), "/");
  EXPECT_EQ(posix.dirname("a"), ".");
  EXPECT_EQ(posix.dirname("a//b"), "a");
  EXPECT_EQ(posix.extname("x/a.tar.gz"), ".gz");
  // A dot that starts the name is part of the name, while a dot that ends it counts as an
  // extension of its own.
  EXPECT_EQ(posix.extname(".bashrc"), "");
  EXPECT_EQ(posix.extname("a."), ".");
  EXPECT_EQ(posix.extname(".."), "");
  EXPECT_TRUE(posix.is_absolute("/x"));
  EXPECT_FALSE(posix.is_absolute("x/y"));
  EXPECT_FALSE(posix.is_absolute("C:\\x"));
  EXPECT_EQ(posix.normalize("a//b/../c/./d/"), "a/c/d/");
  // A root stops "..", so the extra step is dropped; a relative path has no such floor and keeps
  // its leading ".." parts.
  EXPECT_EQ(posix.normalize("/../a"), "/a");
  EXPECT_EQ(posix.normalize("../../a"), "../../a");
  EXPECT_EQ(posix.normalize(""), ".");
  EXPECT_EQ(posix.normalize("a/.."), ".");
  EXPECT_EQ(posix.join({"a", "", "b/", "../c"}), "a/c");
  EXPECT_EQ(posix.join({}), ".");
  // The last absolute part wins: "/b" discards both "a" and "/cwd", then "c/" is added and loses
  // its trailing slash, which normalize would keep.
  EXPECT_EQ(posix.resolve({"a", "/b", "c/"}, "/cwd"), "/b/c");
  EXPECT_EQ(posix.resolve({"a"}, "/cwd"), "/cwd/a");
  EXPECT_EQ(posix.resolve({}, "/cwd/"), "/cwd");
}

TEST(PathRules, Windows) {
  EXPECT_EQ(win.basename("C:\\dir\\file.txt", std::string_view(".txt")), "file");
  EXPECT_EQ(win.basename("C:/dir/file.txt"), "file.txt");
  EXPECT_EQ(win.basename("C:\\"), "");
  EXPECT_EQ(win.dirname("C:\\dir\\file.txt"), "C:\\dir");
  EXPECT_EQ(win.dirname("C:\\file"), "C:\\");
  EXPECT_EQ(win.dirname("\\\\server\\share\\x"), "\\\\server\\share\\");
  EXPECT_EQ(win.extname("C:\\a.b\\c"), "");
  EXPECT_TRUE(win.is_absolute("C:\\x"));
  EXPECT_TRUE(win.is_absolute("C:/x"));
  EXPECT_TRUE(win.is_absolute("\\x"));
  EXPECT_TRUE(win.is_absolute("\\\\server\\share"));
  EXPECT_FALSE(win.is_absolute("C:x"));
  EXPECT_FALSE(win.is_absolute("x\\y"));
  EXPECT_EQ(win.normalize("C:/a//b/../c"), "C:\\a\\c");
  EXPECT_EQ(win.normalize("C:\\..\\a"), "C:\\a");
  // The first ".." removes "a" and the second stops at the share, which acts as the root.
  EXPECT_EQ(win.normalize("\\\\server\\share\\a\\..\\..\\b"), "\\\\server\\share\\b");
  EXPECT_EQ(win.normalize("a/b\\"), "a\\b\\");
  EXPECT_EQ(win.join({"C:\\a", "b", "..\\c"}), "C:\\a\\c");
  EXPECT_EQ(win.resolve({"D:\\x", "y"}, "C:\\cwd"), "D:\\x\\y");
  EXPECT_EQ(win.resolve({"y"}, "C:\\cwd"), "C:\\cwd\\y");
  EXPECT_EQ(win.resolve({"\\top", "y"}, "C:\\cwd"), "C:\\top\\y");  // rooted takes the cwd's drive
}

}  // namespace
}  // namespace tessary::modules
