/*
 * Tests how requests to the local origin are answered from a table of Brotli-compressed files. A
 * URL is reduced to a path, the path is resolved to a table key with the root page as fallback,
 * the file is decompressed, and its content type is chosen from its bytes and its extension. Small
 * tables built by the helpers exercise this path, next to the table that is really embedded. The
 * allowed origin is worked out separately from the start address and passed in with each request.
 * Unknown paths therefore give 200 with the root page, while a failed lookup gives 500.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "context/assets.hpp"
#include "context/content_type.hpp"

namespace tessary {
namespace {

constexpr std::string_view kLocal = "http://shell.localhost";
constexpr std::string_view kAllow = "https://app.tsy.io";

std::vector<std::uint8_t> compress(std::string_view text) {
  // In-out value: it goes in as the buffer's capacity and comes back as the number of bytes
  // written, which is why the buffer is cut to it below.
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

AssetTable table_of(std::initializer_list<std::pair<std::string, std::string_view>> files) {
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> map;
  // Keys begin with a slash, as lookups expect. If a key is given twice, emplace keeps the first
  // file.
  for (const auto& [key, text] : files) map.emplace(key, compress(text));
  return AssetTable(std::move(map));
}

std::string body_of(const HttpResponse& r) {
  return std::string(r.body.begin(), r.body.end());
}
std::string header(const HttpResponse& r, std::string_view name) {
  const std::string* v = find_header(r.headers, name);
  // The marker keeps a missing header apart from one that is present but empty.
  return v ? *v : "<absent>";
}

TEST(EmbeddedAssets, HoldTheCompressedPlaceholderPage) {
  const AssetTable table = embedded_assets();
  ASSERT_TRUE(table.contains("/index.html"));
  // Keys are case-sensitive.
  EXPECT_FALSE(table.contains("/Index.html"));
  const std::optional<Bytes> page = table.get("/index.html");
  ASSERT_TRUE(page);
  // Size after decompression; the next check bounds the stored, compressed size.
  EXPECT_EQ(page->size(), 751u);
  EXPECT_LT(table.compressed().at("/index.html").size(), 420u);
  const std::string text(page->begin(), page->end());
  // rfind with position 0 can match at the very start only, which makes it a prefix test.
  EXPECT_EQ(text.rfind("<!doctype html>", 0), 0u);
  EXPECT_NE(text.find("<title>Tessary</title>"), std::string::npos);
  EXPECT_NE(text.find("<p>Loading Tessary\xE2\x80\xA6</p>"), std::string::npos);
  // Every lookup decompresses anew and yields the same bytes.
  EXPECT_EQ(table.get("/index.html"), page);
  EXPECT_FALSE(table.get("/missing.html"));
}

TEST(LocalOrigin, EveryPathOfTheShippedTableEndsAtThePlaceholderPage) {
  const AssetTable table = embedded_assets();
  const Bytes page = *table.get("/index.html");
  // With a single file in the table, each of these lands on it: directly, through %69 decoding to
  // i, or by fallback. Foreign hosts and the empty URL do not fail either; they have no local path
  // and so get the root page.
  for (const char* url :
       {"http://shell.localhost", "http://shell.localhost/", "http://shell.localhost/index.html",
        "http://shell.localhost/index.html?x=1#top", "http://shell.localhost/#/route",
        "http://shell.localhost/no/such/page", "http://shell.localhost/app.js",
        "http://shell.localhost/%69ndex.html", "http://shell.localhost/\\index.html",
        "http://shell.localhost/../../etc/passwd", "http://shell.localhost.evil/index.html",
        "https://app.tsy.io/index.html", ""}) {
    const HttpResponse r = answer_local_request(table, url, kLocal, kAllow);
    EXPECT_EQ(r.status, 200) << url;
    EXPECT_EQ(r.body, page) << url;
    EXPECT_EQ(header(r, "Content-Type"), "text/html") << url;
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), kAllow) << url;
    EXPECT_EQ(header(r, "Content-Security-Policy"), "<absent>") << url;
  }
}

TEST(LocalOrigin, ResolvesPathsToKeysAndPicksTheContentType) {
  // Several files pair a name with content that suggests another type, so the cases show which of
  // the two wins.
  const AssetTable table = table_of({
      {"/index.html", "<!DOCTYPE html><p>root"},
      {"/app.js", "console.log(1)"},
      {"/about.html", "<html>about"},
      {"/docs/index.html", "<html>docs"},
      {"/x/y.css", "body{}"},
      {"/caf\xC3\xA9.txt", "coffee"},
      {"/logo.svg", "<!-- drawn by hand --><svg/>"},
      {"/img.bin", "\x89PNG\r\n\x1a\n...."},
      {"/data.json", "{\"a\":1}"},
      {"/notes", "plain words"},
      {"/page.js", "<div class=x>not a script</div>"},
  });
  struct Case {
    const char* path;
    const char* body;
    const char* type;
  };
  // A trailing slash is dropped, backslashes count as slashes, and empty or single-dot segments
  // vanish. A path without a direct match also finds its .html file or the index.html of its
  // folder. An encoded dot-dot is not folded into the parent, so /x/%2E%2E/app.js gives the root
  // page and not /app.js. %C3%A9 decodes to valid UTF-8 and matches its key, while %E9 alone and
  // the malformed %zz fall back to the root.
  const Case cases[] = {
      {"/app.js", "console.log(1)", "text/javascript"},
      {"/app.js/", "console.log(1)", "text/javascript"},
      {"/APP.js", "<!DOCTYPE html><p>root", "text/html"},
      {"/about", "<html>about", "text/html"},
      {"/docs", "<html>docs", "text/html"},
      {"/docs/", "<html>docs", "text/html"},
      {"/x\\y.css", "body{}", "text/css"},
      {"//x/./y.css", "body{}", "text/css"},
      {"/x/%2E%2E/app.js", "<!DOCTYPE html><p>root", "text/html"},
      {"/caf%C3%A9.txt", "coffee", "text/plain"},
      {"/caf%E9.txt", "<!DOCTYPE html><p>root", "text/html"},
      {"/caf%zz.txt", "<!DOCTYPE html><p>root", "text/html"},
      {"/logo.svg", "<!-- drawn by hand --><svg/>", "image/svg+xml"},
      {"/img.bin", "\x89PNG\r\n\x1a\n....", "image/png"},
      {"/data.json?v=2", "{\"a\":1}", "application/json"},
      {"/notes", "plain words", "text/html"},
      {"/page.js", "<div class=x>not a script</div>", "text/html"},
  };
  for (const Case& c : cases) {
    const HttpResponse r =
        answer_local_request(table, std::string(kLocal) + c.path, kLocal, kAllow);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(body_of(r), c.body) << c.path;
    // Recognised content beats the extension: page.js is served as HTML and img.bin as PNG. The
    // SVG keeps its own type although its leading comment looks like HTML. Plain words without an
    // extension end as text/html.
    EXPECT_EQ(header(r, "Content-Type"), c.type) << c.path;
  }
}

TEST(LocalOrigin, TheHostAnswersTheSamePathsOnEveryPortAndUnderBothSchemes) {
  const AssetTable table = table_of({{"/index.html", "<p>root"}, {"/app.js", "console.log(1)"}});
  // Scheme, port and user info are ignored when the host matches, so all four URLs reach /app.js.
  for (const char* url :
       {"http://shell.localhost:3000/app.js", "https://shell.localhost/app.js",
        "https://shell.localhost:8443/app.js?v=1", "http://user@shell.localhost:1/app.js#x"}) {
    EXPECT_EQ(body_of(answer_local_request(table, url, kLocal, kAllow)), "console.log(1)") << url;
  }
  // The Linux form is one scheme of its own.
  EXPECT_EQ(local_request_path("shell://localhost/app.js", "shell://localhost"), "/app.js");
  // A URL of another origin yields an empty path, not an error.
  EXPECT_EQ(local_request_path("http://localhost/app.js", "shell://localhost"), "");
}

TEST(LocalOrigin, HtmlWithInvalidUtf8IsServedWithReplacementCharacters) {
  // The lone byte E9 is not valid UTF-8. It becomes the three bytes EF BF BD, so the body that is
  // sent can be longer than the stored file.
  const AssetTable table = table_of({{"/index.html", "<p>caf\xE9</p>"}});
  const HttpResponse r = answer_local_request(table, "http://shell.localhost/", kLocal, kAllow);
  EXPECT_EQ(body_of(r), "<p>caf\xEF\xBF\xBD</p>");
}

TEST(LocalOrigin, AFailedLookupIsAnsweredWith500AndTheErrorText) {
  const AssetTable empty;
  // Even the root fallback is absent here, and the error names the path that was asked for.
  const HttpResponse r = answer_local_request(empty, "http://shell.localhost/a", kLocal, kAllow);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(body_of(r), "asset not found: /a");

  std::map<std::string, std::vector<std::uint8_t>, std::less<>> corrupt;
  // These three bytes are not a Brotli stream. The key exists, so this exercises the decompression
  // failure and not the missing-file case.
  corrupt.emplace("/index.html", std::vector<std::uint8_t>{1, 2, 3});
  const HttpResponse bad = answer_local_request(AssetTable(std::move(corrupt)),
                                                "http://shell.localhost/", kLocal, kAllow);
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(body_of(bad), "asset /index.html is not valid Brotli data");
}

TEST(LocalOrigin, AllowOriginFollowsTheStartAddress) {
  struct Case {
    const char* start;
    const char* expected;
  };
  // The host is lower-cased, and path, query and the default port 443 are dropped, while other
  // ports and IPv6 brackets stay. A relative start page or a custom scheme has no web origin to
  // allow, so the local origin is used.
  const Case cases[] = {
      {"https://app.tsy.io/", "https://app.tsy.io"},
      {"https://App.Tsy.IO:443/deep/path?q", "https://app.tsy.io"},
      {"http://localhost:5173/", "http://localhost:5173"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"index.html", "http://shell.localhost"},
      {"custom://thing/x", "http://shell.localhost"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(local_allow_origin(StartAddress::parse(c.start), kLocal), c.expected) << c.start;
  }
}

TEST(ContentType, HtmlSignatures) {
  struct Case {
    const char* bytes;
    bool html;
  };
  // A tag counts only when a space or > follows its name, so <br/> and an unfinished <html do not
  // match, and <abbr> is not taken for <a>. The comment opener needs the same ending, which rules
  // out <!--x-->. Leading whitespace is skipped, but a vertical tab is not part of it.
  const Case cases[] = {
      {"<!DOCTYPE html>", true},
      {" \t\r\n\f<!doctype HTML >", true},
      {"<a href=x>", true},
      {"<P>", true},
      {"<!-- c -->", true},
      {"<br/>", false},
      {"<abbr>", false},
      {"<!--x-->", false},
      {"x<html>", false},
      {"<html", false},
      {"", false},
      {"\v<p>", false},
  };
  for (const Case& c : cases) {
    const std::string_view s = c.bytes;
    const Bytes bytes(s.begin(), s.end());
    // Comparing with an optional treats no result and a different type alike: both mean not HTML.
    EXPECT_EQ(sniff_content_type(bytes) == std::optional<std::string_view>("text/html"), c.html)
        << '"' << c.bytes << '"';
  }
  // The text after the last dot decides, and its case matters: JS in capitals is unknown and gets
  // the text/html default, as does a name without a dot.
  EXPECT_EQ(content_type_for_path("a.b.mjs"), "text/javascript");
  EXPECT_EQ(content_type_for_path("x.jsonld"), "application/ld+json");
  EXPECT_EQ(content_type_for_path("x.JS"), "text/html");
  EXPECT_EQ(content_type_for_path("noext"), "text/html");
}

}  // namespace
}  // namespace tessary
