#include "bridge/fallback_message.hpp"

#include <gtest/gtest.h>

namespace tessary::bridge {
namespace {

TEST(FallbackMessage, ReadsEveryMember) {
  auto parsed = parse_fallback_message(
      R"({"cmd":"plugin:path|resolve","callback":1,"error":4294967295,"payload":{"a":[1]},)"
      R"("options":{"headers":{"Shell-Channel-Id":"3","X-A":"b c"},"customProtocolIpcBlocked":true},)"
      R"("__SHELL_INVOKE_KEY__":"k"})");
  ASSERT_TRUE(parsed.message) << parsed.error;
  const FallbackMessage& m = *parsed.message;
  EXPECT_EQ(m.cmd, "plugin:path|resolve");
  EXPECT_EQ(m.callback, 1u);
  EXPECT_EQ(m.error, 4294967295u);
  EXPECT_EQ(m.payload, Json({{"a", {1}}}));
  EXPECT_EQ(m.headers, (HttpHeaders{{"Shell-Channel-Id", "3"}, {"X-A", "b c"}}));
  EXPECT_TRUE(m.custom_protocol_ipc_blocked);
  EXPECT_EQ(m.invoke_key, "k");
}

TEST(FallbackMessage, OptionsAndPayloadMayBeAbsent) {
  auto parsed =
      parse_fallback_message(R"({"cmd":"x","callback":1,"error":2,"__SHELL_INVOKE_KEY__":"k"})");
  ASSERT_TRUE(parsed.message) << parsed.error;
  EXPECT_TRUE(parsed.message->headers.empty());
  EXPECT_FALSE(parsed.message->custom_protocol_ipc_blocked);
  EXPECT_TRUE(parsed.message->payload.is_null());
}

TEST(FallbackMessage, FaultsGiveReaderMessages) {
  const std::string tail = R"(,"__SHELL_INVOKE_KEY__":"k"})";
  struct Case {
    std::string text, expected;
  } cases[] = {
      {R"({"callback":1,"error":2)" + tail, "missing field `cmd`"},
      {R"({"cmd":"x","error":2)" + tail, "missing field `callback`"},
      {R"({"cmd":"x","callback":-1,"error":2)" + tail,
       "invalid type for `callback`: expected an unsigned 32-bit number"},
      {R"({"cmd":"x","callback":4294967296,"error":2)" + tail,
       "invalid type for `callback`: expected an unsigned 32-bit number"},
      {R"({"cmd":"x","callback":1.5,"error":2)" + tail,
       "invalid type for `callback`: expected an unsigned 32-bit number"},
      {R"({"cmd":5,"callback":1,"error":2)" + tail, "invalid type for `cmd`: expected a string"},
      {R"({"cmd":"x","callback":1,"error":2})", "missing field `__SHELL_INVOKE_KEY__`"},
      {R"([1])", "invalid type: expected a call message object"},
      {R"({"cmd":"x","callback":1,"error":2,"options":{"headers":{"bad name":"v"}})" + tail,
       "invalid header `bad name` `v`"},
      {R"({"cmd":"x","callback":1,"error":2,"options":{"headers":{"A":"x\ny"}})" + tail,
       "invalid header `A` `x\ny`"},
      {R"({"cmd":"x","callback":1,"error":2,"options":{"headers":{"":"v"}})" + tail,
       "invalid header `` `v`"},
      {R"({"cmd":"x","callback":1,"error":2,"options":{"headers":{"A":1}})" + tail,
       "invalid type for header `A`: expected a string"},
      {R"({"cmd":"x","callback":1,"error":2,"options":{"customProtocolIpcBlocked":1})" + tail,
       "invalid type for `options.customProtocolIpcBlocked`: expected a boolean"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_fallback_message(c.text);
    EXPECT_FALSE(parsed.message) << c.text;
    EXPECT_EQ(parsed.error, c.expected) << c.text;
  }
  auto syntax = parse_fallback_message("{");
  EXPECT_FALSE(syntax.message);
  EXPECT_NE(syntax.error.find("parse error"), std::string::npos);
}

TEST(FallbackMessage, DeepPayloadIsRefused) {
  const std::string deep =
      R"({"cmd":"x","callback":1,"error":2,"__SHELL_INVOKE_KEY__":"k","payload":)" +
      std::string(100000, '[') + std::string(100000, ']') + "}";
  auto parsed = parse_fallback_message(deep);
  EXPECT_FALSE(parsed.message);
  EXPECT_EQ(parsed.error, "JSON value nests deeper than 512 levels");
}

}  // namespace
}  // namespace tessary::bridge
