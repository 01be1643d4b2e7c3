// Path texts under Windows or POSIX rules. Pure text operations: nothing here touches the file
// system. The results follow the path functions web developers already know from Node.js:
//   basename("/a/b.txt", ".txt") == "b"     dirname("/a/b") == "/a"     extname("b.txt") == ".txt"
//   join() == "."   normalize("a//b/../c/") == "a/c/"   resolve(...) is absolute, no trailing slash
// Under Windows rules both slashes separate, "\" is written, and roots are "C:\", "C:" (drive
// relative), "\" (rooted) and "\\server\share\" (UNC).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::modules {

class PathRules {
 public:
  explicit PathRules(bool windows) : windows_(windows) {}
  bool windows() const { return windows_; }
  char separator() const { return windows_ ? '\\' : '/'; }

  bool is_absolute(std::string_view path) const;
  std::string normalize(std::string_view path) const;
  std::string join(const std::vector<std::string>& paths) const;
  // Resolves right to left until a path is absolute; `cwd` stands in front when none is.
  std::string resolve(const std::vector<std::string>& paths, std::string_view cwd) const;
  std::string dirname(std::string_view path) const;
  // The last component; "ext" is cut off when the component ends with it and is longer.
  std::string basename(std::string_view path, std::optional<std::string_view> ext = {}) const;
  // From the last dot of the last component: "" when there is none or the name starts with it.
  std::string extname(std::string_view path) const;

 private:
  struct Root {
    std::string device;      // "C:" or "\\server\share" (Windows), empty otherwise
    bool rooted = false;     // a separator follows the device (or starts the path)
    std::size_t length = 0;  // bytes of the path the root takes
  };
  bool is_sep(char c) const { return c == '/' || (windows_ && c == '\\'); }
  Root root_of(std::string_view path) const;
  std::string normalize_parts(const Root& root, std::string_view rest, bool keep_trailing) const;

  bool windows_;
};

}  // namespace tessary::modules
