/*
 * Checks that an identifier becomes a taskbar id by replacing unusable characters with hyphens and
 * cutting the length.
 */
#include <gtest/gtest.h>

#include "host/win32/policy/taskbar_identity.hpp"

namespace tessary::host {
namespace {

TEST(WinTaskbarIdentity, TheIdentifierItselfMadeValid) {
  struct Case {
    std::string identifier;
    std::string id;
  };
  // Replacement works per byte: the two UTF-8 bytes of é give two hyphens.
  for (const Case& c : std::vector<Case>{
           {"io.tsy.app", "io.tsy.app"},
           {"com.example.My App", "com.example.My-App"},
           {"a\tb\nc", "a-b-c"},
           {"caf\xc3\xa9.app", "caf--.app"},
           {"", ""},
       }) {
    EXPECT_EQ(app_user_model_id(c.identifier), c.id) << c.identifier;
  }
}

TEST(WinTaskbarIdentity, CutTo128Characters) {
  const std::string id = app_user_model_id("io." + std::string(200, 'x'));
  EXPECT_EQ(id.size(), kMaxAppUserModelIdLength);
  // The prefix takes 3 of the 128 characters, leaving 125.
  EXPECT_EQ(id, "io." + std::string(125, 'x'));
}

}  // namespace
}  // namespace tessary::host
