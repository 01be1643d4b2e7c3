#include "bridge/channel.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "bridge/channel_queue.hpp"
#include "bridge/reply_scripts.hpp"

namespace tessary::bridge {
namespace {

struct Recorder {
  std::mutex mu;
  std::vector<std::string> scripts;
  ChannelQueue queue;
  ChannelTarget target() {
    return {[this](std::string s) {
              std::lock_guard lock(mu);
              scripts.push_back(std::move(s));
            },
            &queue,
            "main\nhttp://shell.localhost",
            {}};
  }
};

std::string json_of_size(std::size_t size) {
  // ["xxx..."] with the whole text exactly `size` bytes long.
  return "[\"" + std::string(size - 4, 'x') + "\"]";
}

TEST(ValueExpression, LongObjectsAndArraysUseJsonParse) {
  EXPECT_EQ(value_expression("5"), "5");
  EXPECT_EQ(value_expression(json_of_size(10240)), json_of_size(10240));
  const std::string long_array = json_of_size(10241);
  EXPECT_EQ(value_expression(long_array), "JSON.parse('" + long_array + "')");
  const std::string long_text = "\"" + std::string(20000, 'x') + "\"";
  EXPECT_EQ(value_expression(long_text), long_text);  // only objects and arrays
  EXPECT_EQ(value_expression("{\"a\":\"it's\\\\" + std::string(10240, 'x') + "\"}"),
            "JSON.parse('{\"a\":\"it\\'s\\\\\\\\" + std::string(10240, 'x') + "\"}')");
}

TEST(CallbackChannel, SmallBodiesGoInlineLargeOnesThroughTheQueue) {
  Recorder r;
  const auto target = r.target();
  send_on_callback_channel(target, 7, {false, json_of_size(8191), {}, {}});
  send_on_callback_channel(target, 7, {true, {}, Bytes(1023, 1), {}});
  EXPECT_EQ(r.queue.size(), 0u);
  EXPECT_EQ(r.scripts[0], "window.__SHELL_INTERNALS__.runCallback(7, " + json_of_size(8191) + ")");
  EXPECT_TRUE(
      r.scripts[1].starts_with("window.__SHELL_INTERNALS__.runCallback(7, new Uint8Array([1,1,"));
  EXPECT_TRUE(r.scripts[1].ends_with("]).buffer)"));

  send_on_callback_channel(target, 7, {false, json_of_size(8192), {}, {}});
  send_on_callback_channel(target, 7, {true, {}, Bytes(1024, 2), {}});
  EXPECT_EQ(r.queue.size(), 2u);
  EXPECT_EQ(
      r.scripts[2],
      "window.__SHELL_INTERNALS__.invoke(\"plugin:__SHELL_CHANNEL__|fetch\", null, { headers: "
      "{ 'Shell-Channel-Id': '0' } }).then((response) => "
      "window.__SHELL_INTERNALS__.runCallback(7, response)).catch(console.error)");
  EXPECT_NE(r.scripts[3].find("'Shell-Channel-Id': '1'"), std::string::npos);
  auto first = r.queue.take(0, "main\nhttp://shell.localhost");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->json, json_of_size(8192));
  EXPECT_EQ(r.queue.take(1, "main\nhttp://shell.localhost")->bytes, Bytes(1024, 2));
}

TEST(PageChannel, MessagesCarryIndicesAndReleaseSendsTheEnd) {
  Recorder r;
  {
    PageChannel channel(r.target(), 9);
    channel.send(1);
    channel.send(Json{{"a", 2}});
    channel.send_raw({3});
  }
  ASSERT_EQ(r.scripts.size(), 4u);
  EXPECT_EQ(r.scripts[0], "window.__SHELL_INTERNALS__.runCallback(9, { message: 1, index: 0 })");
  EXPECT_EQ(r.scripts[1],
            "window.__SHELL_INTERNALS__.runCallback(9, { message: {\"a\":2}, index: 1 })");
  EXPECT_EQ(r.scripts[2],
            "window.__SHELL_INTERNALS__.runCallback(9, { message: new Uint8Array([3]).buffer, "
            "index: 2 })");
  EXPECT_EQ(r.scripts[3], "window.__SHELL_INTERNALS__.runCallback(9, { end: true, index: 3 })");
}

TEST(PageChannel, LargeMessagesAreFetchedWithTheirIndex) {
  Recorder r;
  {
    PageChannel channel(r.target(), 9);
    channel.send(1);
    channel.send_json_text(json_of_size(8192));
    channel.send_raw(Bytes(1 << 20, 0xAB));
  }
  EXPECT_NE(r.scripts[1].find("'Shell-Channel-Id': '0'"), std::string::npos);
  EXPECT_NE(r.scripts[1].find("runCallback(9, { message: response, index: 1 })"),
            std::string::npos);
  EXPECT_NE(r.scripts[2].find("'Shell-Channel-Id': '1'"), std::string::npos);
  EXPECT_NE(r.scripts[2].find("index: 2 })"), std::string::npos);
  EXPECT_EQ(r.queue.take(1, "main\nhttp://shell.localhost")->bytes.size(), 1u << 20);
}

TEST(PageChannel, ConcurrentSendsGetDistinctIndices) {
  Recorder r;
  {
    PageChannel channel(r.target(), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 250; ++i) channel.send(i);
      });
    }
    for (auto& thread : threads) thread.join();
  }
  std::set<int> indices;
  const std::regex index(R"(index: (\d+) \})");
  for (std::size_t i = 0; i + 1 < r.scripts.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.scripts[i], m, index));
    indices.insert(std::stoi(m[1]));
  }
  EXPECT_EQ(indices.size(), 1000u);
  EXPECT_EQ(*indices.rbegin(), 999);
  EXPECT_EQ(r.scripts.back(),
            "window.__SHELL_INTERNALS__.runCallback(1, { end: true, index: 1000 })");
}

TEST(ChannelQueue, EachEntryIsTakenOnceAndOnlyByItsOwner) {
  ChannelQueue queue;
  const auto a = queue.push({false, "1", {}, "main\nhttp://shell.localhost"});
  const auto b = queue.push({false, "2", {}, "main\nhttp://shell.localhost"});
  EXPECT_EQ(b, a + 1);
  EXPECT_FALSE(queue.take(a, "main\nhttps://app.tsy.io"));  // another page cannot take it
  EXPECT_EQ(queue.take(a, "main\nhttp://shell.localhost")->json, "1");
  EXPECT_FALSE(queue.take(a, "main\nhttp://shell.localhost"));
  EXPECT_EQ(queue.size(), 1u);
}

// What waits for one web view is bounded; past the bound its oldest bodies go, and no other web
// view's. Taken bodies no longer count.
TEST(ChannelQueue, EachWebviewsBodiesStayWithinTheirBound) {
  ChannelQueue queue(10);
  const std::string main = "main\nhttp://shell.localhost";
  const std::string other = "other\nhttp://shell.localhost";
  const auto first = queue.push({false, "aaaa", {}, main});
  const auto elsewhere = queue.push({true, {}, Bytes(8, 1), other});
  const auto second = queue.push({false, "bbbb", {}, main});
  const auto taken = queue.push({false, "cc", {}, main});
  ASSERT_TRUE(queue.take(taken, main));
  const auto third = queue.push({false, "dddd", {}, main});  // 12 bytes for main: first goes
  EXPECT_FALSE(queue.take(first, main));
  EXPECT_EQ(queue.take(second, main)->json, "bbbb");
  EXPECT_EQ(queue.take(elsewhere, other)->bytes.size(), 8u);
  // One body larger than the bound waits alone.
  const auto huge = queue.push({false, std::string(20, 'h'), {}, main});
  EXPECT_FALSE(queue.take(third, main));
  EXPECT_EQ(queue.take(huge, main)->json.size(), 20u);
  EXPECT_EQ(queue.size(), 0u);
}

TEST(ChannelOwner, IsTheWebviewAndThePageOrigin) {
  EXPECT_EQ(channel_owner("main", "http://shell.localhost/index.html?x"),
            channel_owner("main", "http://Shell.localhost:80"));
  EXPECT_NE(channel_owner("main", "http://shell.localhost/"),
            channel_owner("main", "https://shell.localhost/"));
  EXPECT_NE(channel_owner("main", "http://shell.localhost/"),
            channel_owner("other", "http://shell.localhost/"));
}

CallRequest with_payload(std::variant<Json, Bytes> body) {
  CallRequest request;
  request.body = std::move(body);
  return request;
}

TEST(ChannelArgument, ReadsTheIdOrFailsWithItsText) {
  auto parse = [](Json payload) {
    return parse_channel_argument(with_payload(std::move(payload)), "stream", "onEvent");
  };
  EXPECT_EQ(parse({{"onEvent", "__CHANNEL__:7"}}).id, 7u);
  EXPECT_EQ(parse({{"onEvent", "__CHANNEL__:+7"}}).id, 7u);
  for (const char* bad : {"__CHANNEL__:", "__CHANNEL__:-7", "7", "__CHANNEL__:4294967296",
                          "__channel__:7", "__CHANNEL__:7x"}) {
    EXPECT_EQ(parse({{"onEvent", bad}}).error,
              std::string("invalid channel value `") + bad +
                  "`, expected a string in the `__CHANNEL__:ID` format");
  }
  EXPECT_EQ(parse({{"onEvent", 7}}).error,
            "invalid args `onEvent` for command `stream`: invalid type: integer `7`, expected a "
            "string");
  EXPECT_EQ(parse({{"other", 1}}).error, "command stream missing required key onEvent");
  EXPECT_EQ(parse(Json::array()).error, "command stream missing required key onEvent");
  EXPECT_EQ(parse_channel_argument(with_payload(Bytes{1}), "stream", "onEvent").error,
            "command stream expected a value for key onEvent but the IPC call used a bytes "
            "payload");
}

}  // namespace
}  // namespace tessary::bridge
