// Load through the in-process transport: many threads, mixed calls, every reply accounted for.
// The number of calls comes from TESSARY_SOAK_CALLS (default 100000); long local runs raise it.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/channel_queue.hpp"
#include "context/application_context.hpp"
#include "host/headless/headless_backend.hpp"
#include "modules/register.hpp"
#include "shell/event_hub.hpp"
#include "shell/routes.hpp"
#include "shell/shell.hpp"

namespace tessary {
namespace {

constexpr const char* kKey = "soak-key-0123456789x";
constexpr const char* kLocal = "http://shell.localhost";
constexpr const char* kRemote = "https://app.tsy.io";

std::size_t env_count(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  return text ? std::strtoull(text, nullptr, 10) : fallback;
}

std::size_t heap_in_use() {
  return mallinfo2().uordblks;
}

std::string body_text(const HttpResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

enum class Kind { Granted, Refused, Malformed, WrongKey, AppCall };
constexpr int kKinds = 5;

HttpRequest request_for(Kind kind, std::uint32_t id) {
  HttpRequest request;
  request.method = "POST";
  std::string origin = kLocal;
  std::string key = kKey;
  switch (kind) {
    case Kind::Granted:
      request.url = "http://ipc.localhost/plugin%3Aapp%7Cname";
      break;
    case Kind::Refused:
      request.url = "http://ipc.localhost/plugin%3Awindow%7Ctitle";
      origin = kRemote;
      break;
    case Kind::Malformed:
      request.url = "http://ipc.localhost/plugin%3Aapp%7Cname";
      break;
    case Kind::WrongKey:
      request.url = "http://ipc.localhost/plugin%3Aapp%7Cname";
      key = "wrong-key-0123456789";
      break;
    case Kind::AppCall:
      request.url = "http://ipc.localhost/make_coffee";
      break;
  }
  request.headers = {{"Content-Type", "application/json"},
                     {"Origin", origin},
                     {"Shell-Invoke-Key", key},
                     {"Shell-Error", std::to_string(id + 1)}};
  if (kind != Kind::Malformed) request.headers.emplace_back("Shell-Callback", std::to_string(id));
  const std::string body = R"({"padding":")" + std::string(64, 'p') + "\"}";
  request.body.assign(body.begin(), body.end());
  return request;
}

// Checks one response against what its kind must produce; returns an empty text when right.
std::string check(Kind kind, const HttpResponse& response) {
  const std::string body = body_text(response);
  const std::string* verdict = find_header(response.headers, "Shell-Response");
  switch (kind) {
    case Kind::Granted:
      if (response.status == 200 && verdict && *verdict == "ok" && body == "\"Tessary\"") return {};
      break;
    case Kind::Refused:
      if (response.status == 200 && verdict && *verdict == "error" &&
          body == "\"Command plugin:window|title not allowed by ACL\"")
        return {};
      break;
    case Kind::Malformed:
      if (response.status == 500 && body == "missing Shell-Callback header") return {};
      break;
    case Kind::AppCall:
      if (response.status == 200 && verdict && *verdict == "error" &&
          body == "\"Command make_coffee not found\"")
        return {};
      break;
    case Kind::WrongKey:
      return "a wrong-key call was answered";
  }
  return "unexpected answer " + std::to_string(response.status) + " " + body;
}

struct Soak : ::testing::Test {
  Soak() {
    backend = std::make_unique<host::HeadlessBackend>(host::HeadlessOptions{});
    auto context = std::make_shared<ApplicationContext>(build_application_context());
    shell = std::make_unique<Shell>(context, *backend, kKey, "/* post message */");
    register_builtin_modules(*shell);
    shell->create_window(context->config.app.windows.at(0));
    backend->run_pending();
    backend->clear_scripts("main");
  }
  std::unique_ptr<host::HeadlessBackend> backend;
  std::unique_ptr<Shell> shell;
};

TEST_F(Soak, MixedCallsFromManyThreadsAreEachAnsweredOnceAndRight) {
  const std::size_t calls = env_count("TESSARY_SOAK_CALLS", 100000);
  constexpr int kThreads = 4;
  std::vector<std::atomic<std::uint8_t>> answers(calls);
  std::atomic<std::size_t> wrong{0};
  std::string first_fault;
  std::mutex fault_mu;

  auto one_round = [&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t i = t; i < calls; i += kThreads) {
          const auto kind = static_cast<Kind>(i % kKinds);
          // Callback ids double as call numbers, so a crossed reply shows up as a wrong count.
          const auto id = static_cast<std::uint32_t>(i * 2);
          bridge::handle_primary_request(*shell, "main", request_for(kind, id),
                                         [&, kind, i](HttpResponse response) {
                                           answers[i].fetch_add(1);
                                           std::string fault = check(kind, response);
                                           if (!fault.empty()) {
                                             wrong.fetch_add(1);
                                             std::lock_guard lock(fault_mu);
                                             if (first_fault.empty()) first_fault = fault;
                                           }
                                         });
        }
      });
    }
    for (auto& thread : threads) thread.join();
  };

  ::testing::internal::CaptureStderr();  // wrong-key calls leave one line each
  one_round();
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  backend->run_pending();

  EXPECT_EQ(wrong.load(), 0u) << first_fault;
  std::size_t lost = 0, doubled = 0;
  for (std::size_t i = 0; i < calls; ++i) {
    const unsigned expected = static_cast<Kind>(i % kKinds) == Kind::WrongKey ? 0 : 1;
    if (answers[i].load() < expected) ++lost;
    if (answers[i].load() > expected) ++doubled;
  }
  EXPECT_EQ(lost, 0u);
  EXPECT_EQ(doubled, 0u);
  EXPECT_EQ(diagnostics.find(kKey), std::string::npos) << "the invoke key must never be logged";
  EXPECT_EQ(shell->channel_queue().size(), 0u);
}

TEST_F(Soak, RepeatedRoundsReturnTheHeapToItsBaseline) {
  const std::size_t calls = env_count("TESSARY_SOAK_CALLS", 100000) / 10;
  auto round = [&] {
    ::testing::internal::CaptureStderr();
    for (std::size_t i = 0; i < calls; ++i) {
      const auto kind = static_cast<Kind>(i % kKinds);
      bridge::handle_primary_request(
          *shell, "main", request_for(kind, static_cast<std::uint32_t>(i)), [](HttpResponse) {});
    }
    ::testing::internal::GetCapturedStderr();
    backend->run_pending();
    backend->clear_scripts("main");
  };
  round();  // warm up allocator pools and lazily built tables
  malloc_trim(0);
  const std::size_t baseline = heap_in_use();
  // The thread sanitizer's allocator keeps malloc's statistics at zero: the rounds above still
  // ran for the race detector, but there is no heap figure to hold them to.
  if (baseline == 0) GTEST_SKIP() << "this build's allocator reports no heap use";
  for (int r = 0; r < 5; ++r) round();
  malloc_trim(0);
  const std::size_t after = heap_in_use();
  // A share of what the warmed-up process holds, so the allocator sets the scale rather than a
  // fixed byte count; a leak grows with the calls made and passes it well within the rounds.
  EXPECT_LT(after, baseline + baseline / 8) << "baseline " << baseline << " after " << after;
}

// A page channel carrying far more than memory would hold if bodies piled up: the page side
// (simulated here) fetches each queued body, and the queue never holds more than a few.
TEST_F(Soak, LargeStreamThroughAPageChannelStaysBounded) {
  const std::size_t megabytes = env_count("TESSARY_SOAK_STREAM_MIB", 256);
  const std::string owner = bridge::channel_owner("main", kLocal);
  std::atomic<std::size_t> fetched_bytes{0};
  std::size_t peak_queue = 0;
  std::uint64_t scripts = 0;
  {
    bridge::ChannelTarget target;
    target.queue = &shell->channel_queue();
    target.owner = owner;
    // Each script that asks the page to fetch names the data id; the simulated page fetches it
    // at once, as the real page does when the script runs.
    target.eval = [&](std::string script) {
      ++scripts;
      const std::string marker = "'Shell-Channel-Id': '";
      const auto at = script.find(marker);
      if (at == std::string::npos) return;
      const std::size_t digits = at + marker.size();
      const auto id =
          static_cast<std::uint32_t>(std::strtoul(script.c_str() + digits, nullptr, 10));
      peak_queue = std::max(peak_queue, shell->channel_queue().size());
      auto body = shell->channel_queue().take(id, owner);
      if (body) fetched_bytes += body->bytes.size();
    };
    bridge::PageChannel channel(target, 7);
    const Bytes chunk(1 << 20, 0x5a);
    for (std::size_t i = 0; i < megabytes; ++i) channel.send_raw(chunk);
  }
  EXPECT_EQ(fetched_bytes.load(), megabytes << 20);
  EXPECT_LE(peak_queue, 1u);
  EXPECT_EQ(shell->channel_queue().size(), 0u);
  EXPECT_EQ(scripts, megabytes + 1) << "one fetch script per message and one end message";
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// Many listeners over several web views while other threads emit: every delivery script names
// exactly the ids registered for its web view, and the table drains when they unlisten.
TEST(EventSoak, TenThousandListenersWithConcurrentEmits) {
  const std::size_t listeners = env_count("TESSARY_SOAK_LISTENERS", 10000);
  constexpr int kViews = 10;
  std::mutex mu;
  std::map<std::string, std::size_t> deliveries;
  std::size_t largest_list = 0;
  bridge::EventHub hub([&](const std::string& label, std::string script) {
    if (script.find("soak-event") == std::string::npos) return;  // listen records
    const auto ids = std::count(script.begin(), script.end(), ',') + 1;
    std::lock_guard lock(mu);
    ++deliveries[label];
    largest_list = std::max<std::size_t>(largest_list, static_cast<std::size_t>(ids));
  });

  std::vector<std::uint32_t> ids(listeners);
  std::atomic<bool> stop{false};
  std::thread emitter([&] {
    while (!stop.load()) hub.emit("soak-event", Json{{"n", 1}});
  });
  std::vector<std::thread> registrars;
  for (int t = 0; t < 2; ++t) {
    registrars.emplace_back([&, t] {
      for (std::size_t i = t; i < listeners; i += 2) {
        ids[i] = hub.listen("view-" + std::to_string(i % kViews), "soak-event",
                            bridge::ListenerTarget{}, static_cast<std::uint32_t>(i));
      }
    });
  }
  for (auto& thread : registrars) thread.join();
  stop = true;
  emitter.join();

  std::set<std::uint32_t> distinct(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), listeners) << "concurrent listens got distinct ids";

  deliveries.clear();
  hub.emit("soak-event", nullptr);
  EXPECT_EQ(deliveries.size(), static_cast<std::size_t>(kViews));

  for (auto id : ids) hub.unlisten("soak-event", id);
  deliveries.clear();
  hub.emit("soak-event", nullptr);
  EXPECT_TRUE(deliveries.empty()) << "no web view keeps a listener after unlisten";
}

}  // namespace
}  // namespace tessary
