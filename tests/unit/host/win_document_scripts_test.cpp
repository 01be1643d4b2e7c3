#include <gtest/gtest.h>

#include "host/win32/policy/document_scripts.hpp"

namespace tessary::host::win32 {
namespace {

using Scripts = std::vector<std::string>;

TEST(DocumentScripts, RunAtOnceWhileNoNavigationIsUnderWay) {
  DocumentScripts scripts;
  EXPECT_EQ(scripts.submit("a", scripts.current()), "a");
  EXPECT_EQ(scripts.submit("b", DocumentToken()), "b");  // not tied to a document
}

// A navigation that commits nothing (a download, a 204 answer, a cancel) leaves the document:
// what waited for it runs there, in order, once no navigation is under way.
TEST(DocumentScripts, WaitDuringANavigationThatCommitsNothing) {
  DocumentScripts scripts;
  const DocumentToken page = scripts.current();
  scripts.navigation_started(1);
  EXPECT_EQ(scripts.submit("a", page), std::nullopt);
  scripts.navigation_started(2);  // a second one overlaps the first
  EXPECT_EQ(scripts.submit("b", page), std::nullopt);
  EXPECT_EQ(scripts.navigation_completed(1), Scripts{});
  EXPECT_EQ(scripts.navigation_completed(2), (Scripts{"a", "b"}));
  EXPECT_TRUE(page.live());
  EXPECT_EQ(scripts.submit("c", page), "c");
}

// A commit ends the document: what waited is dropped, as is what its token still carries later.
// The new document's scripts run at once, even before the navigation reports its end.
TEST(DocumentScripts, ACommitEndsTheDocumentAndWhatWaitedForIt) {
  DocumentScripts scripts;
  const DocumentToken old_page = scripts.current();
  scripts.navigation_started(1);
  scripts.navigation_started(1);  // redirected
  EXPECT_EQ(scripts.submit("old", old_page), std::nullopt);
  scripts.ended();
  EXPECT_FALSE(old_page.live());
  EXPECT_EQ(scripts.submit("late", old_page), std::nullopt);
  const DocumentToken new_page = scripts.current();
  EXPECT_EQ(scripts.submit("new", new_page), "new");
  EXPECT_EQ(scripts.navigation_completed(1), Scripts{});
}

// A document that ended while its scripts waited (its renderer went away) gets none of them, and
// nothing stays waiting for a navigation that can no longer finish.
TEST(DocumentScripts, AnEndedDocumentLeavesNothingWaiting) {
  DocumentScripts scripts;
  scripts.navigation_started(4);
  EXPECT_EQ(scripts.submit("a", scripts.current()), std::nullopt);
  scripts.ended();
  EXPECT_FALSE(scripts.waiting());
  EXPECT_EQ(scripts.submit("b", scripts.current()), "b");
  EXPECT_EQ(scripts.navigation_completed(4), Scripts{});
}

}  // namespace
}  // namespace tessary::host::win32
