#include "bridge/message_head.hpp"

#include <gtest/gtest.h>

namespace tessary::bridge {
namespace {

TEST(MessageHead, ReadsTheHeadInAnyOrderAndStopsThere) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string text, document;
  } cases[] = {
      // The rest is no JSON at all: the scan stops at the name of the member after the head.
      {R"({"__SHELL_INVOKE_KEY__":"k","cmd":"plugin:a|b","callback":1,"error":4294967295,)"
       R"("payload":@@)",
       ""},
      {R"( { "callback" : 1 , "__SHELL_INVOKE_KEY__" : "k" , "error" : 4294967295 ,)"
       R"( "cmd" : "plugin:a|\u0062" } @@)",
       ""},
      {R"({"__SHELL_INVOKE_KEY__":"k","cmd":"plugin:a|b","callback":1,"error":4294967295,)"
       R"("document":")" +
           id + R"(",@@)",
       id},
  };
  for (const auto& c : cases) {
    const MessageHeadScan scan = scan_message_head(c.text);
    ASSERT_TRUE(scan.head) << c.text << ": " << scan.error;
    EXPECT_EQ(scan.head->invoke_key, "k");
    EXPECT_EQ(scan.head->cmd, "plugin:a|b");
    EXPECT_EQ(scan.head->callback, 1u);
    EXPECT_EQ(scan.head->error, 4294967295u);
    EXPECT_EQ(scan.head->document, c.document);
  }
}

TEST(MessageHead, FaultsNameWhatIsWrong) {
  const std::string key = R"("__SHELL_INVOKE_KEY__":"k")";
  struct Case {
    std::string text, expected;
  } cases[] = {
      {R"({"cmd":"x","callback":1,"error":2,"payload":{}})",
       "missing field `__SHELL_INVOKE_KEY__`"},
      {R"({"cmd":"x","callback":1,"error":2,"payload":{},)" + key + "}",
       "missing field `__SHELL_INVOKE_KEY__`"},
      {"{" + key + R"(,"callback":1,"error":2})", "missing field `cmd`"},
      {"{" + key + R"(,"cmd":"x","error":2,"options":{}})", "missing field `callback`"},
      {"{" + key + R"(,"cmd":"x","callback":1,"cmd":"y","error":2})",
       "the member `cmd` appears twice"},
      {R"({"__SHELL_INVOKE_KEY__":7})",
       "invalid type for `__SHELL_INVOKE_KEY__`: expected a string"},
      {"{" + key + R"(,"cmd":{"x":1}})", "invalid type for `cmd`: expected a string"},
      {"{" + key + R"(,"callback":-1})",
       "invalid type for `callback`: expected an unsigned 32-bit number"},
      {"{" + key + R"(,"error":4294967296})",
       "invalid type for `error`: expected an unsigned 32-bit number"},
      {"{" + key + R"(,"error":1.5})",
       "invalid type for `error`: expected an unsigned 32-bit number"},
      {"{" + key + R"(,"document":"ABC"})", "invalid type for `document`: expected a document id"},
      {"[{},{}]", "invalid type: expected a call message object"},
      {R"("text")", "invalid type: expected a call message object"},
      {"",
       "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while "
       "parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"{" + key + R"(,"cmd":"x","callback":1,"error":)" + std::string(kMaxMessageHead, ' ') + "2}",
       "the call's head (`__SHELL_INVOKE_KEY__`, `cmd`, `callback`, `error`) does not end within "
       "4096 bytes"},
  };
  for (const auto& c : cases) {
    const MessageHeadScan scan = scan_message_head(c.text);
    EXPECT_FALSE(scan.head) << c.text;
    EXPECT_EQ(scan.error, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tessary::bridge
