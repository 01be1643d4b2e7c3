#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// A page that keeps its navigation under way (a server that never answers) while it keeps being
// sent scripts: what waits stays within the bytes bound, the newest kept, in order.
TEST(DocumentScripts, WaitingScriptsStayWithinTheirBytesOldestDroppedFirst) {
  constexpr std::size_t kMiB = 1024 * 1024;
  struct Case {
    const char* what;
    std::vector<std::size_t> sizes;  // each script's size, sent in this order
    std::vector<std::size_t> run;    // the indexes of those that run at the navigation's end
  };
  const std::vector<Case> cases = {
      {"small ones all wait", {10, 20, 30}, {0, 1, 2}},
      {"exactly the bound", {4 * kMiB, 4 * kMiB}, {0, 1}},
      {"one byte past", {4 * kMiB, 4 * kMiB, 1}, {1, 2}},
      {"a large one pushes out several", {kMiB, kMiB, kMiB, 6 * kMiB}, {1, 2, 3}},
      {"one larger than the bound alone", {10, kMaxWaitingScriptBytes + 1}, {}},
      {"a flood", std::vector<std::size_t>(100, kMiB), {92, 93, 94, 95, 96, 97, 98, 99}},
  };
  for (const Case& c : cases) {
    DocumentScripts scripts;
    const DocumentToken page = scripts.current();
    scripts.navigation_started(7);
    for (std::size_t n = 0; n < c.sizes.size(); ++n) {
      // Each script starts with its index, so the ones that survive can be told apart.
      std::string script = std::to_string(n) + ";";
      script.resize(std::max(c.sizes[n], script.size()), ' ');
      EXPECT_EQ(scripts.submit(std::move(script), page), std::nullopt) << c.what;
    }
    std::vector<std::size_t> run;
    for (const std::string& script : scripts.navigation_completed(7)) {
      run.push_back(std::stoul(script.substr(0, script.find(';'))));
    }
    EXPECT_EQ(run, c.run) << c.what;
  }
}

// Dropped bytes are forgotten with the scripts: after the navigation ends and another starts,
// the full bound is there again.
TEST(DocumentScripts, TheBoundStartsAfreshForEachWait) {
  DocumentScripts scripts;
  const std::string half(kMaxWaitingScriptBytes / 2, ' ');
  scripts.navigation_started(1);
  scripts.submit(half, scripts.current());
  EXPECT_EQ(scripts.navigation_completed(1).size(), 1u);
  scripts.navigation_started(2);
  scripts.submit(half, scripts.current());
  scripts.submit(half, scripts.current());
  EXPECT_EQ(scripts.navigation_completed(2).size(), 2u);
  scripts.navigation_started(3);
  scripts.submit(half, scripts.current());
  scripts.ended();
  scripts.navigation_started(4);
  scripts.submit(half, scripts.current());
  scripts.submit(half, scripts.current());
  EXPECT_EQ(scripts.navigation_completed(4).size(), 2u);
}

}  // namespace
}  // namespace tessary::host::win32
