// Shell-style glob patterns for window and web view labels.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::access {

// Matches a whole label, case-sensitively, character by character (UTF-8 code points):
//   *      any run of characters, including none
//   ?      exactly one character
//   [...]  one character from the set; ranges like a-z; "!" right after "[" negates the set;
//          a "]" right after "[" or "[!" is a member
// Every other character, including "/", "." and "\", matches itself.
class LabelGlob {
 public:
  // Throws std::invalid_argument for a "[" without its closing "]".
  static LabelGlob compile(std::string_view pattern);

  bool matches(std::string_view label) const noexcept;
  const std::string& source() const { return source_; }

 private:
  enum class Kind { Literal, AnyOne, AnyRun, Set };
  struct Token {
    Kind kind;
    std::size_t begin = 0;  // Literal: byte range of one character in source_
    std::size_t length = 0;
    std::size_t set = 0;  // Set: index into sets_
  };
  struct CharSet {
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool contains(char32_t c) const noexcept;
  };

  bool token_matches(const Token& token, std::string_view label, std::size_t pos,
                     std::size_t& advance) const noexcept;

  std::string source_;
  bool literal_only_ = true;
  std::vector<Token> tokens_;
  std::vector<CharSet> sets_;
};

}  // namespace tessary::access
