#include "shell/shell.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "context/application_context.hpp"
#include "host/headless/headless_backend.hpp"
#include "shell/event_hub.hpp"

namespace tessary {
namespace {

constexpr const char* kKey = "0123456789abcdefghij";

class EchoModule : public CommandModule {
 public:
  // Stands in for the window module so that granted keys reach it.
  std::string_view name() const override { return "window"; }
  bool handle(Invocation& inv) override {
    // Keeps the sink and returns true without answering, which leaves the call open until a test
    // replies through the stored copy.
    if (inv.command == "title") {
      pending = inv.reply;
      grants = inv.grants.size();
      return true;
    }
    // The exception text is expected to come back as the error reply of the call.
    if (inv.command == "is_focused") throw std::runtime_error("handler broke");
    return false;
  }
  std::size_t grants = 0;
  std::optional<ReplySink> pending;
};

struct Fixture : ::testing::Test {
  Fixture() {
    auto context = std::make_shared<ApplicationContext>(build_application_context());
    shell = std::make_unique<Shell>(context, backend, kKey, "/* post message */");
    auto module = std::make_unique<EchoModule>();
    // The shell owns the module after the move, so this raw pointer is valid only as long as the
    // shell lives.
    echo = module.get();
    shell->register_module(std::move(module));
  }

  // The sink writes into a local of this function, so use this only for commands answered before
  // dispatch returns. A reply that may come later needs shared storage, as in
  // HandlersMayAnswerLaterOrFail.
  std::optional<CallReply> call(std::string command, std::string page_url,
                                std::string window = "main", std::string key = kKey) {
    CallRequest request;
    request.command = std::move(command);
    request.page_url = std::move(page_url);
    request.invoke_key = std::move(key);
    request.body = Json::object();
    std::optional<CallReply> got;
    shell->dispatch(request, window, window, ReplySink([&](CallReply r) { got = std::move(r); }));
    return got;
  }

  // Declared before the shell so that it is built first and destroyed last, as the shell works on
  // it.
  host::HeadlessBackend backend;
  std::unique_ptr<Shell> shell;
  EchoModule* echo = nullptr;
};

// Error replies carry a JSON string, so parsing removes the quotes. A missing reply and a
// successful one both give the same marker text.
std::string error_text(const std::optional<CallReply>& reply) {
  if (!reply || reply->kind != CallReply::Kind::Error) return "<no error>";
  return Json::parse(reply->json).get<std::string>();
}

// Origin and window both count: title is refused for the remote page and for window other, yet
// reaches the module from main on the local origin. An unknown plain command is reported as not
// found locally but as refused remotely, so the refusal comes first. Plugin names are
// case-sensitive.
TEST_F(Fixture, DispatchFailuresCarryTheirTexts) {
  const std::string local = "http://shell.localhost";
  const std::string remote = "https://app.tsy.io/";
  struct Case {
    std::string key, url, window, expected;
  } cases[] = {
      {"plugin:window|title", remote, "main", "Command plugin:window|title not allowed by ACL"},
      {"plugin:window|set_title", local, "main",
       "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:window|title", local, "other", "Command plugin:window|title not allowed by ACL"},
      {"plugin:tray|new", local, "main", "plugin tray not found"},
      {"plugin:window", local, "main", "Command plugin:window not allowed by ACL"},
      {"plugin:Window|title", local, "main", "Command plugin:Window|title not allowed by ACL"},
      {"do_something", local, "main", "Command do_something not found"},
      {"do_something", remote, "main", "Command do_something not allowed by ACL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_text(call(c.key, c.url, c.window)), c.expected) << c.key << " from " << c.url;
  }
}

TEST_F(Fixture, WrongInvokeKeyGetsNoReplyAndOneDiagnosticLine) {
  ::testing::internal::CaptureStderr();
  // The wrong key has 20 characters like the right one, so a comparison of lengths alone would not
  // reject it.
  auto reply =
      call("plugin:window|title", "http://shell.localhost", "main", "wrong-key-xxxxxxxxxx");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // A sink that is merely dropped sends an error, so getting nothing here means it was discarded.
  EXPECT_FALSE(reply.has_value());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  // Neither the expected key nor the offered one may appear in the diagnostic line.
  EXPECT_EQ(err.find(kKey), std::string::npos);
  EXPECT_EQ(err.find("wrong-key-xxxxxxxxxx"), std::string::npos);
}

TEST_F(Fixture, ChannelFetchIsNeverGated) {
  // No channel module is registered in this fixture, so the call passes the gate and stops at
  // the module lookup instead of being refused.
  EXPECT_EQ(error_text(call("plugin:__SHELL_CHANNEL__|fetch", "https://app.tsy.io/")),
            "plugin __SHELL_CHANNEL__ not found");
}

TEST_F(Fixture, CreatesConfiguredWindowsAndReportsCreation) {
  backend.exit(0);  // the loop ends once ready has run
  EXPECT_EQ(shell->run(), 0);
  ASSERT_NE(backend.webview("main"), nullptr);
  EXPECT_EQ(backend.webview("main")->url(), "https://app.tsy.io/");
  EXPECT_EQ(shell->window_labels(), std::vector<std::string>{"main"});
  EXPECT_EQ(shell->window_of_webview("main"), "main");
}

TEST_F(Fixture, LocalPathStartAddressOpensOnTheLocalOrigin) {
  // Only the label is set; the default start address is a local path and resolves to index.html on
  // the local origin.
  WindowDefinition second;
  second.label = "second";
  shell->create_window(second);
  ASSERT_NE(backend.webview("second"), nullptr);
  EXPECT_EQ(backend.webview("second")->url(), "http://shell.localhost/index.html");
  // A label can be used by one window at a time, so the second creation with it throws.
  EXPECT_THROW(shell->create_window(second), std::runtime_error);
}

TEST_F(Fixture, FailedWebviewDestroysItsWindow) {
  // A second backend and shell are needed because the fixture's backend does provide web views.
  host::HeadlessBackend without_webviews({.webviews = false});
  Shell failing(std::make_shared<ApplicationContext>(build_application_context()), without_webviews,
                kKey, "");
  EXPECT_THROW(failing.create_window(WindowDefinition{}), std::runtime_error);
  // Pending work runs before the checks, so a destruction still waiting in the queue is counted.
  without_webviews.run_pending();
  EXPECT_TRUE(failing.window_labels().empty());
  EXPECT_EQ(without_webviews.destroyed_windows(), std::vector<std::string>{"main"});
}

TEST_F(Fixture, LastWindowDestroyedEndsTheLoopWithZero) {
  shell->create_window(WindowDefinition{});
  shell->request_close("main");
  // The close request takes effect while pending work runs; after that the label is gone and its
  // web view lookup gives null.
  backend.run_pending();
  EXPECT_EQ(backend.exit_status(), 0);
  EXPECT_TRUE(shell->window_labels().empty());
  EXPECT_EQ(shell->webview("main"), nullptr);
}

TEST_F(Fixture, HandlersMayAnswerLaterOrFail) {
  const std::string local = "http://shell.localhost";
  // Shared storage lets the callback own its target, whenever and on whichever thread the reply
  // arrives.
  auto later = std::make_shared<std::optional<CallReply>>();
  CallRequest request;
  request.command = "plugin:window|title";
  request.page_url = local;
  request.invoke_key = kKey;
  shell->dispatch(request, "main", "main", ReplySink([later](CallReply r) { *later = r; }));
  EXPECT_FALSE(later->has_value());
  ASSERT_TRUE(echo->pending.has_value());
  EXPECT_EQ(echo->grants, 1u);
  // The reply comes from another thread, and the join makes its write visible to the checks below.
  std::thread([sink = *echo->pending] { sink.ok("Tessary"); }).join();
  ASSERT_TRUE(later->has_value());
  EXPECT_EQ((*later)->json, "\"Tessary\"");
  EXPECT_EQ(error_text(call("plugin:window|is_focused", local)), "handler broke");
  // The module returned false for this command. The text names the bare command, whereas refusals
  // name the full plugin key.
  EXPECT_EQ(error_text(call("plugin:window|inner_size", local)), "Command inner_size not found");
}

TEST(ReplySinkTest, ExactlyOneReply) {
  int delivered = 0;
  std::string last;
  {
    // Copies share one answer and the first wins: copy sends 1, the later 2 is ignored, and
    // leaving the scope adds nothing.
    ReplySink sink([&](CallReply r) {
      ++delivered;
      last = r.json;
    });
    ReplySink copy = sink;
    copy.ok(1);
    sink.ok(2);
  }
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(last, "1");

  delivered = 0;
  {
    ReplySink dropped([&](CallReply r) { ++delivered, last = r.json; });
  }
  EXPECT_EQ(delivered, 1) << "a dropped call is still answered";
  EXPECT_EQ(last, "\"command produced no reply\"");

  delivered = 0;
  {
    // Discarding uses up the answer, so destruction stays silent, unlike the dropped sink above.
    ReplySink discarded([&](CallReply) { ++delivered; });
    discarded.discard();
  }
  EXPECT_EQ(delivered, 0);
}

}  // namespace
}  // namespace tessary
