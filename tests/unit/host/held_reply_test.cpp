#include "host/win32/policy/held_reply.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace tessary::host {
namespace {

// The host's thread: posted work waits here until the test runs it.
struct Loop {
  std::vector<std::function<void()>> posted;
  HeldReply::Post post() {
    return [this](std::function<void()> task) { posted.push_back(std::move(task)); };
  }
};

TEST(HeldReply, TheAnswerReachesTheHostsThreadOnceWhateverThreadGivesIt) {
  Loop loop;
  std::vector<std::optional<int>> finished;
  auto reply = std::make_shared<HeldReply>(loop.post(), [&](std::optional<HttpResponse> r) {
    finished.push_back(r ? std::optional(r->status) : std::nullopt);
  });
  std::thread([reply] {
    HttpResponse response;
    response.status = 201;
    reply->send(response);
    reply->send(HttpResponse{});  // a second answer is ignored
  }).join();
  EXPECT_TRUE(finished.empty());  // nothing runs off the host's thread
  reply.reset();                  // nor does the release after an answer add a drop
  ASSERT_EQ(loop.posted.size(), 1u);
  loop.posted.front()();
  EXPECT_EQ(finished, (std::vector<std::optional<int>>{201}));
}

TEST(HeldReply, ACallDroppedWithoutAnswerReleasesTheRequest) {
  Loop loop;
  std::vector<bool> answered;
  {
    HeldReply reply(loop.post(), [&](std::optional<HttpResponse> r) { answered.push_back(!!r); });
  }
  ASSERT_EQ(loop.posted.size(), 1u);
  loop.posted.front()();
  EXPECT_EQ(answered, std::vector<bool>{false});
}

}  // namespace
}  // namespace tessary::host
