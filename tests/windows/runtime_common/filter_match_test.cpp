#include "tests/windows/runtime_common/filter_match.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace tessary::testing::runtime {
namespace {

// Both runtime stand-ins decide with this matcher: the shell's own origins against look-alikes,
// and each wildcard and escape.
TEST(RuntimeFilter, GlobOverTheWholeUriWithoutItsFragment) {
  std::ifstream file(TESSARY_FILTER_CASES);
  ASSERT_TRUE(file) << TESSARY_FILTER_CASES;
  const auto cases = nlohmann::json::parse(file);
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const auto filter = c.at(0).get<std::string>(), uri = c.at(1).get<std::string>();
    EXPECT_EQ(filter_matches(std::string_view(filter), std::string_view(uri)), c.at(2).get<bool>())
        << filter << " ~ " << uri;
  }
}

TEST(RuntimeFilter, ANullFilterMatchesNothingAndLongRunsStayCheap) {
  EXPECT_FALSE(filter_matches(static_cast<const wchar_t*>(nullptr), L""));
  EXPECT_TRUE(filter_matches(L"http://a/*", L"http://a/b"));
  // Many runs against a long near miss: a backtracking matcher would not finish.
  const std::wstring filter = L"*a*a*a*a*a*a*a*a*a*a*a*a*b";
  const std::wstring uri(20000, L'a');
  EXPECT_FALSE(filter_matches(std::wstring_view(filter), std::wstring_view(uri)));
}

TEST(RuntimeFilter, AListCoversByUriAndResourceContext) {
  constexpr int kDocument = 1, kImage = 3, kFetch = 8;
  FilterList filters;
  filters.add(L"http://a/*", FilterList::kAllContexts);
  filters.add(L"http://img/*", kImage);
  filters.add(nullptr, FilterList::kAllContexts);
  EXPECT_TRUE(filters.covers(L"http://a/x", kFetch));
  EXPECT_TRUE(filters.covers(L"http://img/x.png", kImage));
  EXPECT_FALSE(filters.covers(L"http://img/x.png", kFetch));
  EXPECT_FALSE(filters.covers(L"http://b/", kDocument));

  // Removal needs the same context, and takes one of two equal filters.
  filters.add(L"http://img/*", kImage);
  filters.remove(L"http://img/*", FilterList::kAllContexts);
  filters.remove(L"http://img/*", kImage);
  EXPECT_TRUE(filters.covers(L"http://img/x.png", kImage));
  filters.remove(L"http://img/*", kImage);
  EXPECT_FALSE(filters.covers(L"http://img/x.png", kImage));
  EXPECT_TRUE(filters.covers(L"http://a/x", kFetch));
}

// The older call covers the page's own requests only; with source kinds, each kind covers its
// sources, documents of every origin included.
TEST(RuntimeFilter, SourceKindsDecideWhichSourcesAFilterCovers) {
  using enum RequestSource;
  constexpr unsigned kDocuments = 1, kSharedWorkers = 2, kServiceWorkers = 4, kAll = 0xFFFFFFFF;
  struct Case {
    unsigned kinds;
    RequestSource source;
    bool covered;
  };
  const Case cases[] = {
      {FilterList::kPageOnly, kPage, true},
      {FilterList::kPageOnly, kOtherFrame, false},
      {FilterList::kPageOnly, kSharedWorker, false},
      {FilterList::kPageOnly, kServiceWorker, false},
      {kDocuments, kPage, true},
      {kDocuments, kOtherFrame, true},
      {kDocuments, kServiceWorker, false},
      {kServiceWorkers, kServiceWorker, true},
      {kServiceWorkers, kPage, false},
      {kSharedWorkers, kSharedWorker, true},
      {kAll, kOtherFrame, true},
      {kAll, kServiceWorker, true},
  };
  for (const Case& c : cases) {
    FilterList filters;
    filters.add(L"http://a/*", FilterList::kAllContexts, c.kinds);
    EXPECT_EQ(filters.covers(L"http://a/x", 8, c.source), c.covered)
        << "kinds " << c.kinds << " source " << static_cast<int>(c.source);
  }
  // Removal names the kinds it was added with.
  FilterList filters;
  filters.add(L"http://a/*", FilterList::kAllContexts, kAll);
  filters.remove(L"http://a/*", FilterList::kAllContexts);
  EXPECT_TRUE(filters.covers(L"http://a/x", 8, kServiceWorker));
  filters.remove(L"http://a/*", FilterList::kAllContexts, kAll);
  EXPECT_FALSE(filters.covers(L"http://a/x", 8, kPage));
}

}  // namespace
}  // namespace tessary::testing::runtime
