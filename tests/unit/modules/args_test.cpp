/*
 * Checks how Args reads named members out of a call's body and pins the exact failure texts.
 * json_call builds a request with a JSON body, and failure turns a thrown CommandError into its
 * text, so each failing read becomes a plain string comparison.
 */
#include "modules/args.hpp"

#include <gtest/gtest.h>

namespace tessary::modules {
namespace {

CallRequest json_call(Json body) {
  CallRequest request;
  request.body = std::move(body);
  return request;
}

// Only CommandError is caught, so another exception type escapes and fails the test; a read that
// unexpectedly succeeds shows up as "(no failure)" in the comparison.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(Args, FailureTextsPagesSee) {
  // 4294967296 is one above the largest 32-bit unsigned value, 4294967295, so u32 must refuse it
  // rather than wrap it to 0.
  const CallRequest request = json_call({{"label", 5}, {"n", -1}, {"big", 4294967296}});
  const Args args("title", request);
  EXPECT_EQ(failure([&] { args.string("missing"); }), "command title missing required key missing");
  EXPECT_EQ(
      failure([&] { args.string("label"); }),
      "invalid args `label` for command `title`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(failure([&] { args.u32("n"); }),
            "invalid args `n` for command `title`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(
      failure([&] { args.u32("big"); }),
      "invalid args `big` for command `title`: invalid value: integer `4294967296`, expected u32");

  CallRequest raw;
  raw.body = Bytes{1, 2, 3};
  const Args raw_args("new", raw);
  EXPECT_EQ(failure([&] { raw_args.u32("rid"); }),
            "command new expected a value for key rid but the IPC call used a bytes payload");
}

TEST(Args, OptionalMembersAndNonObjectPayloads) {
  const CallRequest request = json_call({{"label", nullptr}, {"text", "x"}});
  const Args args("title", request);
  EXPECT_FALSE(args.optional_string("label"));  // null counts as absent
  EXPECT_FALSE(args.optional_string("nothing"));
  EXPECT_EQ(args.optional_string("text"), "x");

  // A payload that is not an object has no members.
  const CallRequest list = json_call(Json::array({1, 2}));
  // An array body gives the ordinary missing-key text, not the bytes-payload one.
  EXPECT_EQ(failure([&] { Args("title", list).string("label"); }),
            "command title missing required key label");
}

}  // namespace
}  // namespace tessary::modules
