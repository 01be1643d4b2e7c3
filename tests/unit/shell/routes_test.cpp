// Both call routes through a real shell on the headless backend.
#include "shell/routes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "base/echo.hpp"
#include "bridge/channel.hpp"
#include "bridge/channel_queue.hpp"
#include "context/application_context.hpp"
#include "host/headless/headless_backend.hpp"
#include "modules/event_module.hpp"
#include "shell/channel_module.hpp"
#include "shell/channel_shell.hpp"
#include "shell/event_hub.hpp"
#include "shell/shell.hpp"

namespace tessary::bridge {
namespace {

constexpr const char* kKey = "abcdefghij0123456789";
constexpr const char* kLocal = "http://shell.localhost";
constexpr const char* kRemote = "https://app.tsy.io";

// Stands in for the window module; its granted commands answer in each reply form.
class ReplyModule : public CommandModule {
 public:
  std::string_view name() const override { return "window"; }
  bool handle(Invocation& inv) override {
    last_body = inv.request.body;
    if (inv.command == "title") {
      inv.reply.ok(5);
    } else if (inv.command == "inner_size") {
      inv.reply.send(CallReply::ok_raw(Bytes(raw_size, 7)));
    } else if (inv.command == "outer_size") {
      inv.reply.ok(Json{{"text", std::string(20000, 'x')}});
    } else if (inv.command == "is_maximized") {
      std::thread([reply = inv.reply] { reply.ok("later"); }).detach();
    } else if (inv.command == "is_minimized") {
      held.push_back(inv.reply);  // answered when the test says so
    } else if (inv.command == "is_fullscreen") {
      auto argument = channel_argument(inv, "channel");
      if (!argument.channel) throw std::runtime_error(argument.error);
      channels.push_back(argument.channel);
      inv.reply.ok(nullptr);
    } else {
      return false;
    }
    return true;
  }
  std::size_t raw_size = 3;
  std::variant<Json, Bytes> last_body;
  std::vector<ReplySink> held;
  std::vector<std::shared_ptr<PageChannel>> channels;
};

struct Routes : ::testing::Test {
  Routes() {
    auto context = std::make_shared<ApplicationContext>(build_application_context());
    shell = std::make_unique<Shell>(context, backend, kKey, "/* post message */");
    auto module = std::make_unique<ReplyModule>();
    replies = module.get();
    shell->register_module(std::move(module));
    shell->register_module(make_channel_module());
    shell->register_module(modules::make_event_module());
    shell->create_window(context->config.app.windows.at(0));
    backend.run_pending();
    backend.clear_scripts("main");
  }

  std::optional<HttpResponse> primary(HttpRequest request, std::string label = "main") {
    std::optional<HttpResponse> got;
    handle_primary_request(*shell, label, std::move(request),
                           [&](HttpResponse r) { got = std::move(r); });
    backend.run_pending();
    return got;
  }

  static HttpRequest post(std::string command, std::string origin = kLocal, std::string key = kKey,
                          HttpHeaders extra = {}) {
    HttpHeaders headers = {{"Content-Type", "application/json"},
                           {"Shell-Invoke-Key", std::move(key)},
                           {"Origin", std::move(origin)},
                           {"Shell-Callback", "1"},
                           {"Shell-Error", "2"}};
    headers.insert(headers.end(), extra.begin(), extra.end());
    std::string url = "http://ipc.localhost/";
    for (char c : command) url += c == ':' ? "%3A" : c == '|' ? "%7C" : std::string(1, c);
    return {"POST", url, std::move(headers), {}};
  }

  std::vector<std::string> fallback(std::string_view text,
                                    std::string page = "http://shell.localhost/") {
    backend.clear_scripts("main");
    handle_fallback_message(*shell, "main", page, std::string(text));
    backend.run_pending();
    return backend.scripts("main");
  }

  static std::string message(std::string command, bool blocked = false, std::string key = kKey) {
    return Json{{"cmd", command},
                {"callback", 11},
                {"error", 12},
                {"payload", Json::object()},
                {"options", {{"headers", Json::object()}, {"customProtocolIpcBlocked", blocked}}},
                {"__SHELL_INVOKE_KEY__", key}}
        .dump();
  }

  host::HeadlessBackend backend;
  std::unique_ptr<Shell> shell;
  ReplyModule* replies = nullptr;
};

std::string body_of(const HttpResponse& r) {
  return std::string(r.body.begin(), r.body.end());
}

TEST_F(Routes, PrimaryAnswersEachRequestKind) {
  struct Case {
    HttpRequest request;
    std::string label;
    int status;
    std::optional<std::string> shell_response;
    std::string body;
  } cases[] = {
      {{"OPTIONS", "http://ipc.localhost/x", {}, {}}, "main", 200, std::nullopt, ""},
      {{"GET", "http://ipc.localhost/x", {}, {}},
       "main",
       405,
       std::nullopt,
       "only POST and OPTIONS are allowed"},
      {post("plugin:window|title"), "gone", 500, std::nullopt,
       "failed to acquire webview reference"},
      {post("plugin:window|title"), "main", 200, "ok", "5"},
      {post("plugin:window|title", kRemote), "main", 200, "error",
       "\"Command plugin:window|title not allowed by ACL\""},
      {post("plugin:window|inner_size"), "main", 200, "ok", "\x07\x07\x07"},
      {{"POST", "http://ipc.localhost/x", {{"Shell-Invoke-Key", kKey}}, {}},
       "main",
       500,
       std::nullopt,
       "missing Origin header"},
  };
  for (auto& c : cases) {
    auto response = primary(c.request, c.label);
    ASSERT_TRUE(response) << c.body;
    EXPECT_EQ(response->status, c.status) << c.body;
    EXPECT_EQ(body_of(*response), c.body);
    const std::string* shell_response = find_header(response->headers, "Shell-Response");
    EXPECT_EQ(shell_response ? std::optional<std::string>(*shell_response) : std::nullopt,
              c.shell_response)
        << c.body;
    EXPECT_NE(find_header(response->headers, "Access-Control-Allow-Origin"), nullptr);
  }
}

TEST_F(Routes, PrimaryReplyMayComeFromAnotherThreadLater) {
  std::promise<HttpResponse> answer;
  handle_primary_request(*shell, "main", post("plugin:window|is_maximized"),
                         [&](HttpResponse r) { answer.set_value(std::move(r)); });
  auto future = answer.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(body_of(future.get()), "\"later\"");
}

TEST_F(Routes, WrongInvokeKeyIsDroppedOnBothRoutes) {
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(primary(post("plugin:window|title", kLocal, "00000000000000000000")));
  EXPECT_TRUE(fallback(message("plugin:window|title", false, "ZZZZZZZZZZZZZZZZZZZZ")).empty());
  // A line for the first drop and one at each tenfold of the count, never one a call.
  for (int i = 0; i < 98; ++i) primary(post("plugin:window|title", kLocal, "00000000000000000000"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "tessary: dropped a command call that carried a wrong invoke key\n"
            "tessary: dropped 10 command calls that carried a wrong invoke key\n"
            "tessary: dropped 100 command calls that carried a wrong invoke key\n");
}

// A body is read only once the headers and the invoke key pass, and no further than its limit, so a
// caller without the key costs its headers and a hostile body costs its limit.
TEST_F(Routes, PrimaryReadsTheBodyOnlyAfterHeadersAndKeyPass) {
  const auto raw = [](HttpRequest request) {
    request.headers[0].second = "application/octet-stream";
    return request;
  };
  struct Case {
    std::string name;
    HttpRequest request;
    std::size_t body_size;  // SIZE_MAX: a body that never ends
    std::optional<int> status;
    std::size_t most_read;
  } cases[] = {
      {"wrong key", post("plugin:window|title", kLocal, "00000000000000000000"), SIZE_MAX,
       std::nullopt, 0},
      {"bad header", post("plugin:window|title", "null"), SIZE_MAX, 500, 0},
      {"endless JSON", post("plugin:window|title"), SIZE_MAX, 413, kMaxJsonBody + 16384},
      {"JSON at its limit", post("plugin:window|title"), kMaxJsonBody, 200, kMaxJsonBody},
      {"raw past the JSON limit", raw(post("plugin:window|title")), kMaxJsonBody * 2, 200,
       kMaxJsonBody * 2},
  };
  ::testing::internal::CaptureStderr();
  for (auto& c : cases) {
    // One number and spaces: valid JSON of any length.
    std::size_t given = 0;
    const std::size_t size = c.body_size;
    BodyStream body = [&given, size](std::uint8_t* buffer, std::size_t capacity) {
      const std::size_t n = std::min(capacity, size - given);
      std::fill_n(buffer, n, static_cast<std::uint8_t>(' '));
      if (given == 0 && n > 0) buffer[0] = '1';
      given += n;
      return StreamRead{n, given == size, false};
    };
    std::optional<HttpResponse> got;
    handle_primary_request(*shell, "main", std::move(c.request), body,
                           [&](HttpResponse r) { got = std::move(r); });
    backend.run_pending();
    EXPECT_EQ(got ? std::optional<int>(got->status) : std::nullopt, c.status) << c.name;
    EXPECT_LE(given, c.most_read) << c.name;
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(Routes, FallbackAnswersByScript) {
  EXPECT_EQ(fallback(message("plugin:window|title")),
            std::vector<std::string>{"window.__SHELL_INTERNALS__.runCallback(11, 5)"});
  EXPECT_EQ(fallback(message("plugin:window|title"), "https://app.tsy.io/page"),
            std::vector<std::string>{"window.__SHELL_INTERNALS__.runCallback(12, \"Command "
                                     "plugin:window|title not allowed by ACL\")"});
  EXPECT_EQ(fallback(message("plugin:window|inner_size")),
            std::vector<std::string>{
                "window.__SHELL_INTERNALS__.runCallback(11, new Uint8Array([7,7,7]).buffer)"});
  // With the primary route given up, answers never go through the channel.
  EXPECT_EQ(fallback(message("plugin:window|inner_size", true)),
            std::vector<std::string>{"window.__SHELL_INTERNALS__.runCallback(11, [7,7,7])"});
  auto big = fallback(message("plugin:window|outer_size", true));
  ASSERT_EQ(big.size(), 1u);
  EXPECT_TRUE(big[0].starts_with("window.__SHELL_INTERNALS__.runCallback(11, JSON.parse('{"));
  EXPECT_EQ(shell->channel_queue().size(), 0u);
}

TEST_F(Routes, FallbackRefusesABadMessageOnTheConsole) {
  auto scripts = fallback(R"({"__SHELL_INVOKE_KEY__":")" + std::string(kKey) +
                          R"(","cmd":"plugin:window|title","callback":1,"error":2,)"
                          R"("options":{"headers":{"a b":"c"}}})");
  EXPECT_EQ(scripts, std::vector<std::string>{"console.error(\"invalid header `a b` `c`\")"});
}

TEST_F(Routes, FallbackRefusesAnOversizedMessageUnparsed) {
  std::string text = message("plugin:window|title");
  text.resize(kMaxJsonBody, ' ');
  EXPECT_EQ(fallback(text),
            std::vector<std::string>{"window.__SHELL_INTERNALS__.runCallback(11, 5)"});
  text.push_back(' ');
  EXPECT_EQ(fallback(text), std::vector<std::string>{
                                "console.error(\"the message is larger than 4194304 bytes\")"});
}

// A frame with a channel of its own is answered in that frame, its address deciding; nothing
// goes to the top document.
TEST_F(Routes, FallbackFromAFrameIsAnsweredInTheFrame) {
  std::vector<std::string> in_frame;
  std::mutex mu;
  auto frame_eval = [&](std::string script) {
    std::lock_guard lock(mu);
    in_frame.push_back(std::move(script));
  };
  const auto frame = [&] { return FrameDocument{"frame 1", frame_eval, DocumentToken()}; };
  backend.clear_scripts("main");
  handle_fallback_message(*shell, "main", "http://shell.localhost/frame",
                          message("plugin:window|title"), frame());
  handle_fallback_message(*shell, "main", "https://app.tsy.io/frame",
                          message("plugin:window|title"), frame());
  handle_fallback_message(*shell, "main", "http://shell.localhost/frame", "{", frame());
  backend.run_pending();
  EXPECT_TRUE(backend.scripts("main").empty());
  ASSERT_EQ(in_frame.size(), 3u);
  EXPECT_EQ(in_frame[0], "window.__SHELL_INTERNALS__.runCallback(11, 5)");
  EXPECT_EQ(in_frame[1],
            "window.__SHELL_INTERNALS__.runCallback(12, \"Command plugin:window|title not allowed "
            "by ACL\")");
  EXPECT_TRUE(in_frame[2].starts_with("console.error(")) << in_frame[2];
}

// What a frame document asks for is sent to that document: its event listeners and page
// channels included. Once it has ended (the iframe navigated) nothing more reaches the iframe,
// the top document never sees any of it, and its listeners hold no close request.
TEST_F(Routes, AFrameDocumentsListenersAndChannelsAreItsOwn) {
  std::vector<std::string> in_frame;
  std::mutex mu;
  auto frame_eval = [&](std::string script) {
    std::lock_guard lock(mu);
    in_frame.push_back(std::move(script));
  };
  auto generation = std::make_shared<DocumentToken::Counter>(0);
  const auto frame = [&] {
    return FrameDocument{"frame 1", frame_eval, DocumentToken(generation)};
  };
  const auto listen = [](std::string_view event, std::string_view target_kind) {
    return "{\"__SHELL_INVOKE_KEY__\":\"" + std::string(kKey) +
           "\",\"cmd\":\"plugin:event|listen\",\"callback\":21,\"error\":22,"
           "\"payload\":{\"event\":\"" +
           std::string(event) + "\",\"target\":{\"kind\":\"" + std::string(target_kind) +
           "\",\"label\":\"main\"},\"handler\":7}}";
  };
  backend.clear_scripts("main");
  handle_fallback_message(*shell, "main", "http://shell.localhost/frame",
                          listen("shell://close-requested", "Window"), frame());
  handle_fallback_message(*shell, "main", "http://shell.localhost/frame", listen("ping", "Any"),
                          frame());
  handle_fallback_message(*shell, "main", "http://shell.localhost/frame",
                          Json{{"cmd", "plugin:window|is_fullscreen"},
                               {"callback", 11},
                               {"error", 12},
                               {"payload", {{"channel", "__CHANNEL__:9"}}},
                               {"__SHELL_INVOKE_KEY__", kKey}}
                              .dump(),
                          frame());
  handle_fallback_message(*shell, "main", "http://shell.localhost/frame",
                          message("plugin:window|is_minimized"), frame());
  backend.run_pending();
  EXPECT_TRUE(shell->events().holds_close("main"));
  shell->events().emit("ping", Json("pong"));
  ASSERT_EQ(replies->channels.size(), 1u);
  replies->channels[0]->send(Json("streamed"));
  backend.run_pending();
  EXPECT_TRUE(backend.scripts("main").empty());
  {
    std::lock_guard lock(mu);
    // Two listen records and their replies, the channel call's reply, the delivery, the message.
    ASSERT_EQ(in_frame.size(), 7u);
    EXPECT_NE(in_frame[5].find("pong"), std::string::npos) << in_frame[5];
    EXPECT_NE(in_frame[6].find("streamed"), std::string::npos) << in_frame[6];
    in_frame.clear();
  }

  generation->fetch_add(1);  // the iframe committed another document
  // Asked before anything else touches the listener table, which would prune the dead document.
  EXPECT_FALSE(shell->events().holds_close("main"));
  shell->events().emit("ping", Json("late"));
  replies->channels[0]->send(Json("late"));
  ASSERT_EQ(replies->held.size(), 1u);
  replies->held[0].ok("late");
  backend.run_pending();
  EXPECT_FALSE(replies->channels[0]->open());
  EXPECT_FALSE(shell->events().holds_close("main"));
  EXPECT_TRUE(in_frame.empty());
  EXPECT_TRUE(backend.scripts("main").empty());
}

TEST_F(Routes, LargeFallbackAnswersAreFetchedOnceByTheirOwnPage) {
  auto scripts = fallback(message("plugin:window|outer_size"));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("'Shell-Channel-Id': '0'"), std::string::npos) << scripts[0];
  ASSERT_EQ(shell->channel_queue().size(), 1u);

  const HttpHeaders id_header = {{"Shell-Channel-Id", "0"}};
  auto stranger = primary(post("plugin:__SHELL_CHANNEL__|fetch", kRemote, kKey, id_header));
  ASSERT_TRUE(stranger);
  EXPECT_EQ(body_of(*stranger), "\"data not found\"");

  auto fetched = primary(post("plugin:__SHELL_CHANNEL__|fetch", kLocal, kKey, id_header));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(*find_header(fetched->headers, "Shell-Response"), "ok");
  EXPECT_EQ(Json::parse(body_of(*fetched)), Json({{"text", std::string(20000, 'x')}}));

  auto again = primary(post("plugin:__SHELL_CHANNEL__|fetch", kLocal, kKey, id_header));
  EXPECT_EQ(body_of(*again), "\"data not found\"");
  auto missing = primary(post("plugin:__SHELL_CHANNEL__|fetch", kLocal, kKey, {}));
  EXPECT_EQ(body_of(*missing), "\"missing channel id header\"");
}

TEST_F(Routes, LargeRawFallbackAnswerComesBackAsBytes) {
  replies->raw_size = 4096;
  fallback(message("plugin:window|inner_size"));
  auto fetched =
      primary(post("plugin:__SHELL_CHANNEL__|fetch", kLocal, kKey, {{"Shell-Channel-Id", "0"}}));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(*find_header(fetched->headers, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(fetched->body, Bytes(4096, 7));
}

TEST_F(Routes, FallbackBuildsTheRequestFromTheMessage) {
  fallback(R"({"__SHELL_INVOKE_KEY__":")" + std::string(kKey) +
           R"(","cmd":"plugin:window|title","callback":1,"error":2,"payload":[1,{"a":null}]})");
  EXPECT_EQ(std::get<Json>(replies->last_body), Json::parse(R"([1,{"a":null}])"));
}

// The key, then the access rules, then the arguments: a call the rules refuse costs its headers
// or its head, however large the rest.
TEST_F(Routes, ACallIsDecidedBeforeItsArgumentsAreRead) {
  struct Case {
    const char* name;
    std::string origin;
    std::string command;
    bool read;
    std::string body;
  } cases[] = {
      {"a remote page's call", kRemote, "plugin:window|title", false,
       "\"Command plugin:window|title not allowed by ACL\""},
      {"an application command", kLocal, "nothing", false, "\"Command nothing not found\""},
      {"a granted call", kLocal, "plugin:window|title", true, "5"},
  };
  for (const auto& c : cases) {
    int reads = 0;
    const BodyStream body = [&reads](std::uint8_t*, std::size_t) {
      ++reads;
      return StreamRead{};
    };
    std::optional<HttpResponse> got;
    handle_primary_request(*shell, "main", post(c.command, c.origin), body,
                           [&](HttpResponse r) { got = std::move(r); });
    backend.run_pending();
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(reads > 0, c.read) << c.name;
    EXPECT_EQ(body_of(*got), c.body) << c.name;
  }

  // On the message route the rest of the text is not even looked at: a refused call with a rest
  // that is no JSON still gets its refusal, while a call let through is parsed and fails.
  const std::string head = R"({"__SHELL_INVOKE_KEY__":")" + std::string(kKey) +
                           R"(","cmd":"plugin:window|title","callback":11,"error":12,)";
  const std::string rest = R"("payload":)" + std::string(100000, '@') + "}";
  EXPECT_EQ(fallback(head + rest, "https://app.tsy.io/"),
            std::vector<std::string>{"window.__SHELL_INTERNALS__.runCallback(12, \"Command "
                                     "plugin:window|title not allowed by ACL\")"});
  const auto parsed = fallback(head + rest);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_TRUE(parsed[0].starts_with("console.error(\"[json.exception.parse_error")) << parsed[0];
}

TEST_F(Routes, AMessageWithoutItsHeadIsRefusedAfterTheHead) {
  const std::string keyless = R"({"cmd":"plugin:window|title","callback":1,"error":2,"payload":[)" +
                              std::string(1000000, '[');
  EXPECT_EQ(fallback(keyless),
            std::vector<std::string>{"console.error(\"missing field `__SHELL_INVOKE_KEY__`\")"});
  std::string objects = "[";
  for (int i = 0; i < 100000; ++i) objects += "{},";
  EXPECT_EQ(
      fallback(objects + "{}]"),
      std::vector<std::string>{"console.error(\"invalid type: expected a call message object\")"});
  // A command name no head has room for.
  const std::string long_command = R"({"__SHELL_INVOKE_KEY__":")" + std::string(kKey) +
                                   R"(","cmd":")" + std::string(1 << 20, 'c') + R"("})";
  EXPECT_EQ(fallback(long_command),
            std::vector<std::string>{"console.error(\"the call's head (`__SHELL_INVOKE_KEY__`, "
                                     "`cmd`, `callback`, `error`) does not end within 4096 "
                                     "bytes\")"});
}

// What the shell says back to a page repeats only a short part of what the page sent.
TEST_F(Routes, RefusalsAndReaderMessagesEchoAShortPartOfThePagesText) {
  const std::string name = "plugin:window|" + std::string(1 << 20, 'n');
  auto refused = primary(post(name, kRemote));
  ASSERT_TRUE(refused);
  const std::string text = Json::parse(body_of(*refused)).get<std::string>();
  EXPECT_EQ(text, "Command " + name.substr(0, kMaxEchoedBytes) + "... not allowed by ACL");

  Json bad = Json::parse(message("plugin:window|title"));
  bad["options"]["headers"] = {{"A", std::string(1 << 20, '\n')}};
  const auto scripts = fallback(bad.dump());
  ASSERT_EQ(scripts.size(), 1u);
  // Each line feed is written as two characters in the script.
  EXPECT_LT(scripts[0].size(), 3 * kMaxEchoedBytes) << scripts[0].substr(0, 100);
}

// A frame document lives only as long as the top document it is in: a reply on its way when the
// top document is replaced reaches neither.
TEST_F(Routes, AFrameDocumentEndsWithItsTopDocument) {
  auto in_frame = std::make_shared<std::vector<std::string>>();
  auto generation = std::make_shared<DocumentToken::Counter>(0);
  handle_fallback_message(
      *shell, "main", "http://shell.localhost/frame", message("plugin:window|is_minimized"),
      FrameDocument{"frame 1", [in_frame](std::string s) { in_frame->push_back(std::move(s)); },
                    DocumentToken(generation)});
  ASSERT_EQ(replies->held.size(), 1u);
  backend.webview("main")->reload();
  replies->held[0].ok("late");
  replies->held.clear();
  backend.run_pending();
  EXPECT_TRUE(in_frame->empty()) << in_frame->front();
}

// A call that names its document gets scripts that run only in that document, on both routes
// and for every kind of answer.
TEST_F(Routes, ScriptsForADocumentAskItsIdFirst) {
  const std::string id = "00112233445566778899aabbccddeeff";
  const std::string guard =
      "if (location.origin === \"http://shell.localhost\" && window.__SHELL_INTERNALS__ && "
      "window.__SHELL_INTERNALS__.inDocument && window.__SHELL_INTERNALS__.inDocument(\"" +
      id + "\")) {\n";
  Json call = Json::parse(message("plugin:window|title"));
  call["document"] = id;
  EXPECT_EQ(fallback(call.dump()),
            std::vector<std::string>{guard + "window.__SHELL_INTERNALS__.runCallback(11, 5)\n}"});

  // A listener's record and its deliveries, for a call on the ipc route.
  HttpRequest listen = post("plugin:event|listen", kLocal, kKey, {{"Shell-Document", id}});
  const std::string args = R"({"event":"ping","target":{"kind":"Any"},"handler":7})";
  listen.body.assign(args.begin(), args.end());
  backend.clear_scripts("main");
  ASSERT_TRUE(primary(listen));
  shell->events().emit("ping", Json("pong"));
  backend.run_pending();
  const auto scripts = backend.scripts("main");
  ASSERT_EQ(scripts.size(), 2u);
  for (const auto& script : scripts) EXPECT_TRUE(script.starts_with(guard)) << script;

  HttpRequest bad = post("plugin:window|title", kLocal, kKey, {{"Shell-Document", "ABC"}});
  auto refused = primary(bad);
  ASSERT_TRUE(refused);
  EXPECT_EQ(body_of(*refused), "Shell document header value must be a document id");
}

// An iframe whose document was replaced without a load event the shell saw: the first message of
// the new document ends the old one, its listeners and its close hold; the old one's late calls
// are dropped.
TEST_F(Routes, AFramesNewDocumentIdEndsItsOldDocument) {
  auto in_frame = std::make_shared<std::vector<std::string>>();
  const auto frame = [&] {
    return FrameDocument{"frame 1",
                         [in_frame](std::string s) { in_frame->push_back(std::move(s)); },
                         DocumentToken()};
  };
  const std::string old_id(32, 'a');
  const std::string new_id(32, 'b');
  const auto from = [&](const std::string& id, const std::string& command, Json payload) {
    Json call = Json::parse(message(command));
    call["document"] = id;
    call["payload"] = std::move(payload);
    handle_fallback_message(*shell, "main", "http://shell.localhost/frame", call.dump(), frame());
    backend.run_pending();
  };
  from(old_id, "plugin:event|listen",
       {{"event", "shell://close-requested"},
        {"target", {{"kind", "Window"}, {"label", "main"}}},
        {"handler", 7}});
  from(old_id, "plugin:window|is_minimized", Json::object());
  ASSERT_TRUE(shell->events().holds_close("main"));
  ASSERT_EQ(replies->held.size(), 1u);

  // The new document's bridge says that it has begun, before any call of its own.
  in_frame->clear();
  handle_fallback_message(*shell, "main", "about:srcdoc",
                          R"({"__SHELL_INVOKE_KEY__":")" + std::string(kKey) +
                              R"(","cmd":"","callback":0,"error":0,"document":")" + new_id + "\"}",
                          frame());
  backend.run_pending();
  EXPECT_FALSE(shell->events().holds_close("main"));
  EXPECT_TRUE(in_frame->empty());
  from(new_id, "plugin:window|title", Json::object());
  replies->held[0].ok("late");
  replies->held.clear();
  from(old_id, "plugin:window|title", Json::object());
  backend.run_pending();
  ASSERT_EQ(in_frame->size(), 1u) << "only the new document's own answer";
  EXPECT_NE(in_frame->front().find(new_id), std::string::npos) << in_frame->front();
}

// A new top-level document (reload, navigation, recovery after a crash) ends what the old one
// had with the shell.
TEST_F(Routes, WorkOfAReplacedDocumentEndsWithIt) {
  const auto reload = [&] { backend.webview("main")->reload(); };
  const auto navigate = [&] {
    ASSERT_TRUE(backend.webview("main")->navigate("http://shell.localhost/other.html"));
  };
  for (const auto& replace : {std::function<void()>(reload), std::function<void()>(navigate)}) {
    replies->held.clear();
    replies->channels.clear();
    // Calls in flight on both routes, a page channel with a queued body, a listener holding the
    // close request.
    int primary_answers = 0;
    handle_primary_request(*shell, "main", post("plugin:window|is_minimized"),
                           [&](HttpResponse) { ++primary_answers; });
    fallback(message("plugin:window|is_minimized"));
    Json open_channel = Json::parse(message("plugin:window|is_fullscreen"));
    open_channel["payload"] = {{"channel", "__CHANNEL__:9"}};
    fallback(open_channel.dump());
    ASSERT_EQ(replies->held.size(), 2u);
    ASSERT_EQ(replies->channels.size(), 1u);
    replies->channels[0]->send(Json(std::string(20000, 'q')));
    EXPECT_EQ(shell->channel_queue().size(), 1u);
    shell->events().listen("main", kCloseRequestedEvent, {ListenerTarget::Kind::Window, "main"}, 3);
    EXPECT_TRUE(shell->events().holds_close("main"));

    backend.clear_scripts("main");
    replace();
    EXPECT_FALSE(shell->events().holds_close("main"));
    EXPECT_EQ(shell->events().listener_count(), 0u);
    EXPECT_EQ(shell->channel_queue().size(), 0u) << "the dead page's bodies are released";

    // Late answers, channel messages and the channel's end go nowhere, and a dropped reply is
    // not turned into an error reply either.
    replies->held[0].ok(1);
    replies->held.clear();
    EXPECT_FALSE(replies->channels[0]->open());
    replies->channels[0]->send(Json(std::string(20000, 'q')));
    replies->channels[0]->send(1);
    replies->channels.clear();
    backend.run_pending();
    EXPECT_EQ(primary_answers, 0);
    EXPECT_TRUE(backend.scripts("main").empty());
    EXPECT_EQ(shell->channel_queue().size(), 0u);

    // The new document is served as usual.
    EXPECT_EQ(fallback(message("plugin:window|title")),
              std::vector<std::string>{"window.__SHELL_INTERNALS__.runCallback(11, 5)"});
    auto answer = primary(post("plugin:window|title"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(body_of(*answer), "5");
  }
  // With nothing holding it, the close button closes the window and the program ends well.
  EXPECT_TRUE(backend.simulate_close("main"));
  backend.run_pending();
  EXPECT_EQ(backend.exit_status(), 0);
}

}  // namespace
}  // namespace tessary::bridge
