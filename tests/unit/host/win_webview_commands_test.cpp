// The Windows web view's commands: the zoom factors it passes on, and DevTools key events that
// reach the runtime one completion at a time.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/win32/policy/webview_commands.hpp"

namespace tessary::host {
namespace {

TEST(ZoomFactor, OnlyAFiniteNumberAboveZeroIsAFactor) {
  for (const Json& factor : {Json(1), Json(0.25), Json(12.5), Json(1e-3)}) {
    EXPECT_EQ(zoom_factor_of(factor), factor.get<double>()) << factor.dump();
  }
  const Json refused[] = {Json(0),
                          Json(-0.0),
                          Json(-1),
                          Json(std::numeric_limits<double>::quiet_NaN()),
                          Json(std::numeric_limits<double>::infinity()),
                          Json("2"),
                          Json(nullptr),
                          Json(true)};
  for (const Json& value : refused) {
    EXPECT_THROW(zoom_factor_of(value), std::invalid_argument) << value.dump();
  }
}

TEST(EditingKeyEvents, EachCommandIsAKeyDownCarryingItThenAKeyUp) {
  const auto copy = editing_key_events("copy");
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0].method, "Input.dispatchKeyEvent");
  EXPECT_EQ(Json::parse(copy[0].params),
            (Json{{"type", "rawKeyDown"}, {"commands", Json::array({"copy"})}}));
  EXPECT_EQ(Json::parse(copy[1].params), (Json{{"type", "keyUp"}}));
  EXPECT_EQ(Json::parse(editing_key_events("select_all")[0].params).at("commands"),
            Json::array({"selectAll"}));
  for (const char* other : {"", "delete", "selectAll", "Copy"}) {
    EXPECT_TRUE(editing_key_events(other).empty()) << other;
  }
}

// A runtime that completes calls only when told, in any order it is told.
struct HeldRuntime {
  std::vector<std::string> sent;
  std::vector<OrderedDevToolsCalls::Completed> pending;
  bool refuse = false;
  OrderedDevToolsCalls::Send send() {
    return [this](const DevToolsCall& call, OrderedDevToolsCalls::Completed completed) {
      if (refuse) return false;
      sent.push_back(Json::parse(call.params).value("type", "") + " " +
                     Json::parse(call.params).value("commands", Json::array()).dump());
      pending.push_back(std::move(completed));
      return true;
    };
  }
};

TEST(OrderedDevToolsCalls, EachCallWaitsForTheCompletionOfTheOneBefore) {
  HeldRuntime runtime;
  OrderedDevToolsCalls calls(runtime.send());
  calls.run(editing_key_events("copy"));
  calls.run(editing_key_events("paste"));
  // The key-up is not sent while the key-down may still be processed.
  EXPECT_EQ(runtime.sent, (std::vector<std::string>{"rawKeyDown [\"copy\"]"}));
  runtime.pending[0]();
  // A second report of the same completion moves nothing on.
  runtime.pending[0]();
  EXPECT_EQ(runtime.sent.size(), 2u);
  runtime.pending[1]();
  runtime.pending[2]();
  runtime.pending[3]();
  EXPECT_EQ(runtime.sent, (std::vector<std::string>{"rawKeyDown [\"copy\"]", "keyUp []",
                                                    "rawKeyDown [\"paste\"]", "keyUp []"}));
  EXPECT_TRUE(calls.idle());
}

TEST(OrderedDevToolsCalls, AnUnsentCallOrAGoneEngineDoesNotStallTheQueue) {
  HeldRuntime runtime;
  OrderedDevToolsCalls calls(runtime.send());
  runtime.refuse = true;
  calls.run(editing_key_events("undo"));
  EXPECT_TRUE(calls.idle());
  runtime.refuse = false;
  calls.run(editing_key_events("copy"));
  ASSERT_EQ(runtime.sent.size(), 1u);
  // The engine goes before it completes: the queue starts afresh, and its late completion
  // sends nothing.
  calls.reset();
  EXPECT_TRUE(calls.idle());
  calls.run(editing_key_events("cut"));
  ASSERT_EQ(runtime.sent.size(), 2u);
  runtime.pending[0]();
  EXPECT_EQ(runtime.sent.size(), 2u);
  runtime.pending[1]();
  EXPECT_EQ(runtime.sent.back(), "keyUp []");
}

}  // namespace
}  // namespace tessary::host
