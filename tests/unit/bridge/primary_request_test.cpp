#include "bridge/primary_request.hpp"

#include <gtest/gtest.h>

#include "bridge/request_body.hpp"

namespace tessary::bridge {
namespace {

HttpRequest post(HttpHeaders headers, std::string body = "",
                 std::string url = "http://ipc.localhost/plugin%3Awindow%7Ctitle") {
  return {"POST", std::move(url), std::move(headers), Bytes(body.begin(), body.end())};
}

HttpHeaders good_headers() {
  return {{"Content-Type", "application/json"},
          {"Shell-Invoke-Key", "abcdefghij0123456789"},
          {"Origin", "https://app.tsy.io"},
          {"Shell-Callback", "12"},
          {"Shell-Error", "34"}};
}

HttpHeaders with(std::string name, std::optional<std::string> value) {
  HttpHeaders headers;
  for (auto& [n, v] : good_headers()) {
    if (n != name) headers.emplace_back(n, v);
  }
  if (value) headers.emplace_back(name, *value);
  return headers;
}

std::string error_of(HttpRequest request) {
  auto parsed = parse_primary_request(std::move(request));
  return parsed.call ? "<accepted>" : parsed.error;
}

TEST(PrimaryRequest, AcceptedCallCarriesEveryField) {
  auto headers = good_headers();
  headers.emplace_back("X-Extra", "1");
  auto parsed = parse_primary_request(post(headers, R"({"a":1})"));
  ASSERT_TRUE(parsed.call) << parsed.error;
  const CallRequest& call = *parsed.call;
  EXPECT_EQ(call.command, "plugin:window|title");
  EXPECT_EQ(call.callback, 12u);
  EXPECT_EQ(call.error, 34u);
  EXPECT_EQ(call.page_url, "https://app.tsy.io");
  EXPECT_EQ(call.invoke_key, "abcdefghij0123456789");
  EXPECT_EQ(std::get<Json>(call.body), Json({{"a", 1}}));
  EXPECT_EQ(call.headers.size(), 6u);
}

TEST(PrimaryRequest, EachCheckFailsWithItsText) {
  struct Case {
    HttpHeaders headers;
    std::string body;
    std::string expected;
  } cases[] = {
      {with("Content-Type", "no slash"), "", "unknown content type"},
      {with("Content-Type", "text/html"), "", "content type text/html is not implemented"},
      {with("Shell-Invoke-Key", std::nullopt), "", "missing Shell-Invoke-Key header"},
      {with("Shell-Invoke-Key", "k\x01"), "", "Shell invoke key header value must be a string"},
      {with("Origin", std::nullopt), "", "missing Origin header"},
      {with("Origin", "http://a\x7F"), "", "Origin header value must be a string"},
      {with("Origin", "null"), "", "Origin header is not a valid URL"},
      {with("Origin", "http://"), "", "Origin header is not a valid URL"},
      {with("Shell-Callback", std::nullopt), "", "missing Shell-Callback header"},
      {with("Shell-Callback", "\x02"), "", "Shell callback header value must be a string"},
      {with("Shell-Error", std::nullopt), "", "missing Shell-Error header"},
      {with("Shell-Error", "\n"), "", "Shell error header value must be a string"},
      {with("Shell-Error", "x"), "", "Shell error header value must be a numeric string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(post(c.headers, c.body)), c.expected) << c.expected;
  }
}

TEST(PrimaryRequest, CallbackIdsAreUnsigned32BitDecimals) {
  for (const char* good : {"+42", "0", "4294967295", "007"}) {
    auto parsed = parse_primary_request(post(with("Shell-Callback", good)));
    ASSERT_TRUE(parsed.call) << good;
  }
  EXPECT_EQ(parse_primary_request(post(with("Shell-Callback", "+42"))).call->callback, 42u);
  for (const char* bad : {"-1", "4294967296", "", "a", "+", "++1", " 1", "1.0"}) {
    EXPECT_EQ(error_of(post(with("Shell-Callback", bad))),
              "Shell callback header value must be a numeric string")
        << bad;
  }
}

TEST(PrimaryRequest, ChecksRunInOrderAndStopAtTheFirstFailure) {
  EXPECT_EQ(error_of(post({{"Content-Type", "???"}})), "unknown content type");
  EXPECT_EQ(error_of(post({{"Shell-Callback", "1"}})), "missing Shell-Invoke-Key header");
  EXPECT_EQ(error_of(post({{"Shell-Invoke-Key", "k"}, {"Shell-Error", "x"}})),
            "missing Origin header");
  HttpHeaders both_bad = good_headers();
  both_bad[3].second = "x";  // Shell-Callback
  both_bad[4].second = "y";  // Shell-Error
  EXPECT_EQ(error_of(post(both_bad, "{bad json")),
            "Shell callback header value must be a numeric string");
}

TEST(PrimaryRequest, BodyFollowsTheContentType) {
  // No type, or a type with invisible bytes, means raw bytes.
  for (auto headers : {with("Content-Type", std::nullopt), with("Content-Type", "a/b\x01")}) {
    auto parsed = parse_primary_request(post(headers, "{\"a\":1}"));
    ASSERT_TRUE(parsed.call);
    EXPECT_EQ(std::get<Bytes>(parsed.call->body), Bytes({'{', '"', 'a', '"', ':', '1', '}'}));
  }
  auto empty = parse_primary_request(post(good_headers(), ""));
  ASSERT_TRUE(empty.call);
  EXPECT_EQ(std::get<Json>(empty.call->body), Json::object());

  auto with_charset =
      parse_primary_request(post(with("Content-Type", "Application/JSON; charset=utf-8"), "5"));
  ASSERT_TRUE(with_charset.call) << with_charset.error;
  EXPECT_EQ(std::get<Json>(with_charset.call->body), Json(5));

  const std::string bad = error_of(post(good_headers(), "{\"a\":"));
  EXPECT_NE(bad.find("parse error"), std::string::npos) << bad;
}

TEST(PrimaryRequest, DeeplyNestedJsonIsRefusedNotParsed) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(error_of(post(good_headers(), deep)), "JSON value nests deeper than 512 levels");
  // Brackets inside texts do not count.
  const std::string text = "[\"" + std::string(1000, '[') + "\\\"\"]";
  EXPECT_TRUE(parse_primary_request(post(good_headers(), text)).call);
}

// JSON is bounded because parsing costs many times its text; raw bytes are not parsed and may be
// larger. The bound is on the text, whatever it holds.
TEST(PrimaryRequest, JsonBodyOverItsLimitIsRefusedWith413) {
  std::string at_limit = "[" + std::string(kMaxJsonBody - 2, ' ') + "]";
  EXPECT_TRUE(parse_primary_request(post(good_headers(), at_limit)).call);
  at_limit.insert(1, " ");
  const PrimaryParse over = parse_primary_request(post(good_headers(), at_limit));
  EXPECT_FALSE(over.call);
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.error, "the request body is larger than 4194304 bytes");

  const PrimaryParse raw =
      parse_primary_request(post(with("Content-Type", "application/octet-stream"), at_limit));
  ASSERT_TRUE(raw.call) << raw.error;
  EXPECT_EQ(std::get<Bytes>(raw.call->body).size(), kMaxJsonBody + 1);
  // The headers are checked first: a request that fails them is refused for that, whatever its
  // body.
  EXPECT_EQ(error_of(post(with("Shell-Invoke-Key", std::nullopt), at_limit)),
            "missing Shell-Invoke-Key header");
}

TEST(PrimaryRequest, CommandKeyComesFromThePath) {
  struct Case {
    std::string url, key;
  } cases[] = {
      {"http://ipc.localhost/plugin%3Awindow%7Ctitle", "plugin:window|title"},
      {"http://ipc.localhost/plugin%3Awindow%7Ctitle?x=%41", "plugin:window|title"},
      {"ipc://localhost/a%20b", "a b"},
      {"http://ipc.localhost/", ""},
      {"http://ipc.localhost/%E2%82%AC%zz%", "\xE2\x82\xAC%zz%"},
      {"http://ipc.localhost/a%FFb%E2%82",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_primary_request(post(good_headers(), "", c.url));
    ASSERT_TRUE(parsed.call) << c.url;
    EXPECT_EQ(parsed.call->command, c.key) << c.url;
  }
}

TEST(PrimaryResponses, CarryStatusTypeAndCorsHeaders) {
  auto expect_cors = [](const HttpResponse& r) {
    ASSERT_NE(find_header(r.headers, "Access-Control-Allow-Origin"), nullptr);
    EXPECT_EQ(*find_header(r.headers, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(*find_header(r.headers, "Access-Control-Expose-Headers"), "Shell-Response");
  };
  const HttpResponse options = options_response();
  EXPECT_EQ(options.status, 200);
  EXPECT_EQ(*find_header(options.headers, "Access-Control-Allow-Headers"), "*");
  EXPECT_TRUE(options.body.empty());
  expect_cors(options);

  const HttpResponse refused = method_not_allowed_response();
  EXPECT_EQ(refused.status, 405);
  EXPECT_EQ(*find_header(refused.headers, "Content-Type"), "text/plain");
  EXPECT_EQ(std::string(refused.body.begin(), refused.body.end()),
            "only POST and OPTIONS are allowed");
  expect_cors(refused);

  struct Case {
    CallReply reply;
    std::string type, shell_response, body;
  } cases[] = {
      {CallReply::ok(Json{{"a", 1}}), "application/json", "ok", R"({"a":1})"},
      {CallReply::ok_raw({1, 2}), "application/octet-stream", "ok", "\x01\x02"},
      {CallReply::error("no"), "application/json", "error", R"("no")"},
  };
  for (auto& c : cases) {
    const HttpResponse r = reply_response(c.reply);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(*find_header(r.headers, "Content-Type"), c.type);
    EXPECT_EQ(*find_header(r.headers, "Shell-Response"), c.shell_response);
    EXPECT_EQ(std::string(r.body.begin(), r.body.end()), c.body);
    expect_cors(r);
  }
}

}  // namespace
}  // namespace tessary::bridge
