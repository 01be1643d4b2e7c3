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

}  // namespace
}  // namespace tessary::testing::runtime
