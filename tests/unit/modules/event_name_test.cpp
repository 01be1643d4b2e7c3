#include "modules/event_name.hpp"

#include <gtest/gtest.h>

namespace tessary::modules {
namespace {

TEST(EventName, Rule) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"a:b/c_d-1", true},
      {"shell://resize", true},
      {"caf\xC3\xA9", true},               // é, a letter
      {"\xE4\xB8\xAD\xE6\x96\x87", true},  // CJK ideographs
      {"\xD9\xA3", true},                  // Arabic-Indic digit three (Nd)
      {"\xE2\x85\xAB", true},              // Roman numeral twelve (Nl)
      {"\xC2\xBD", true},                  // vulgar fraction one half (No)
      {"a.b", false},
      {"a b", false},
      {"a\tb", false},
      {"a|b", false},
      {"\xF0\x9F\x98\x80", false},  // an emoji is not alphanumeric
      {"\xC2\xA0", false},          // no-break space
      {"\xC3", false},              // truncated sequence
      {"\xC1\x81", false},          // overlong 'A'
      {"\xED\xA0\x80", false},      // surrogate
      {"a\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_event_name(c.name), c.valid) << c.name;
}

TEST(EventName, TableCoversThePlanesEnds) {
  EXPECT_TRUE(is_unicode_alphanumeric(U'A'));
  EXPECT_TRUE(is_unicode_alphanumeric(U'9'));
  EXPECT_FALSE(is_unicode_alphanumeric(U'_'));
  EXPECT_FALSE(is_unicode_alphanumeric(0));
  EXPECT_TRUE(is_unicode_alphanumeric(0x20000));  // CJK extension B
  EXPECT_FALSE(is_unicode_alphanumeric(0x10FFFF));
}

}  // namespace
}  // namespace tessary::modules
