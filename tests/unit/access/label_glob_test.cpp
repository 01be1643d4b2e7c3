#include "access/label_glob.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tessary::access {
namespace {

TEST(LabelGlob, Matching) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},   // case-sensitive
      {"main", "main2", false},  // whole label
      {"main", "xmain", false},
      {"main", "", false},
      {"", "", true},
      {"*", "", true},
      {"*", "anything/at.all", true},
      {"pane-*", "pane-", true},
      {"pane-*", "pane-1/2", true},  // "/" is not special
      {"*-end", "a-b-end", true},
      {"a*b*c", "abbbxc", true},
      {"a*b*c", "acb", false},
      {"a**b", "ab", true},
      {"?", "x", true},
      {"?", "", false},
      {"?", "xy", false},
      {"?", "\xC3\xA9", true},  // one character, two bytes
      {"??", "\xC3\xA9", false},
      {"w[0-9]", "w7", true},
      {"w[0-9]", "wx", false},
      {"w[!0-9]", "wx", true},
      {"w[!0-9]", "w7", false},
      {"[]a]", "]", true},
      {"[!]a]", "]", false},
      {"[a-]", "-", true},
      {"[\xC3\xA9]", "\xC3\xA9", true},
      {"*.log", ".log", true},  // a leading dot is not special
      {"?main", ".main", true},
      {"a\\b", "a\\b", true},  // backslash matches itself
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LabelGlob::compile(c.pattern).matches(c.label), c.match)
        << c.pattern << " vs " << c.label;
  }
}

TEST(LabelGlob, InvalidUtf8IsMatchedBytewise) {
  const std::string odd = "a\xFF";
  EXPECT_TRUE(LabelGlob::compile("a?").matches(odd));
  EXPECT_TRUE(LabelGlob::compile(odd).matches(odd));
  EXPECT_FALSE(LabelGlob::compile("a[a-z]").matches(odd));
  EXPECT_TRUE(LabelGlob::compile("a?").matches("a\xC3"));  // truncated sequence
  // Overlong forms are bytes, not the characters they spell ("[", "*", "a").
  const std::string overlong_bracket =
      "w\xC1\x9B"
      "a";
  EXPECT_TRUE(LabelGlob::compile(overlong_bracket).matches(overlong_bracket));
  EXPECT_FALSE(LabelGlob::compile("a\xC0\xAA").matches("abc"));
  EXPECT_FALSE(LabelGlob::compile("[a]").matches("\xC1\xA1"));
  EXPECT_TRUE(LabelGlob::compile("??").matches("\xC1\xA1"));
}

TEST(LabelGlob, CompileErrors) {
  for (const char* pattern : {"[", "w[0-9", "[!", "[]", "[z-a]"}) {
    EXPECT_THROW(LabelGlob::compile(pattern), std::invalid_argument) << pattern;
  }
}

}  // namespace
}  // namespace tessary::access
