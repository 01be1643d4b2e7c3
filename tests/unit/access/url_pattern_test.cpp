#include "access/url_pattern.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessary::access {
namespace {

TEST(UrlPattern, Matching) {
  struct Case {
    const char* pattern;
    const char* url;
    bool match;
  };
  const Case cases[] = {
      // Literal components.
      {"https://app.tsy.io/", "https://app.tsy.io/", true},
      {"https://app.tsy.io/", "https://app.tsy.io", true},  // empty path is "/"
      {"https://app.tsy.io/", "https://app.tsy.io/x", false},
      {"https://app.tsy.io/", "http://app.tsy.io/", false},
      {"https://app.tsy.io/", "HTTPS://APP.tsy.io/", true},        // scheme and host ignore case
      {"https://app.tsy.io/a", "https://app.tsy.io/A", false},     // the path does not
      {"https://app.tsy.io/", "https://app.tsy.io:8443/", false},  // port must be default
      {"https://app.tsy.io/", "https://app.tsy.io:443/", true},
      {"https://app.tsy.io:443/", "https://app.tsy.io/", true},
      {"https://app.tsy.io:8443/", "https://app.tsy.io:8443/", true},
      {"https://app.tsy.io/", "https://app.tsy.io.evil.com/", false},
      {"https://app.tsy.io/", "https://evil.com/app.tsy.io/", false},
      {"https://app.tsy.io/", "https://app.tsy.io@evil.com/", false},
      // Search and hash are open unless given.
      {"https://app.tsy.io/", "https://app.tsy.io/?q=1#h", true},
      {"https://app.tsy.io/?a=1", "https://app.tsy.io/?a=1#h", true},
      {"https://app.tsy.io/?a=1", "https://app.tsy.io/?a=2", false},
      {"https://app.tsy.io/#top", "https://app.tsy.io/#top", true},
      {"https://app.tsy.io/#top", "https://app.tsy.io/?q#top", false},  // search becomes empty
      // No path given: any path.
      {"https://app.tsy.io", "https://app.tsy.io/deep/path", true},
      // Wildcards, per component.
      {"https://app.tsy.io/*", "https://app.tsy.io/a/b/c", true},
      {"https://*.tsy.io/*", "https://app.tsy.io/x", true},
      {"https://*.tsy.io/*", "https://a.b.tsy.io/x", true},
      {"https://*.tsy.io/*", "https://tsy.io/x", false},
      {"https://*.tsy.io/*", "https://evil.io/.tsy.io/", false},
      {"*://app.tsy.io/*", "http://app.tsy.io/", true},
      {"https://app.tsy.io:*/*", "https://app.tsy.io:9/", true},
      // Named groups stop at the component's delimiter.
      {"https://:sub.tsy.io/*", "https://app.tsy.io/", true},
      {"https://:sub.tsy.io/*", "https://a.b.tsy.io/", false},
      {"https://:sub.tsy.io/*", "https://.tsy.io/", false},  // at least one character
      {"https://app.tsy.io/users/:id", "https://app.tsy.io/users/42", true},
      {"https://app.tsy.io/users/:id", "https://app.tsy.io/users/42/edit", false},
      {"https://app.tsy.io/users/:id", "https://app.tsy.io/users/", false},
      {"https://app.tsy.io/:a/:b", "https://app.tsy.io/x/y", true},
      // Escapes and user info.
      {"https://app.tsy.io/\\*", "https://app.tsy.io/*", true},
      {"https://app.tsy.io/\\*", "https://app.tsy.io/x", false},
      {"https://app.tsy.io/a\\:b", "https://app.tsy.io/a:b", true},
      {"https://app.tsy.io/a\\:b", "https://app.tsy.io/a:bc", false},
      {"https://u:123@app.tsy.io/", "https://u:123@app.tsy.io/", true},
      {"https://u:123@app.tsy.io/", "https://u:124@app.tsy.io/", false},
      {"https://u:123@app.tsy.io/", "https://app.tsy.io/", false},
      // IP literals.
      {"http://[::1]:8080/*", "http://[::1]:8080/x", true},
      {"http://[::1]:8080/*", "http://[::2]:8080/x", false},
      // Not URLs.
      {"https://app.tsy.io/*", "", false},
      {"https://app.tsy.io/*", "null", false},
      {"https://app.tsy.io/*", "app.tsy.io/x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlPattern::compile(c.pattern).matches(std::string_view(c.url)), c.match)
        << c.pattern << " vs " << c.url;
  }
}

TEST(UrlPattern, UnsupportedSyntaxIsRefused) {
  for (const char* pattern :
       {"", "app.tsy.io/*", "/relative/*", "https://app.tsy.io/(\\d+)", "https://app.tsy.io/{a}?",
        "https://app.tsy.io/:id?", "https://app.tsy.io/:id+", "https://app.tsy.io/:id*",
        "https://app.tsy.io/**", "https://[::1/", "https://app.tsy.io/\\"}) {
    EXPECT_THROW(UrlPattern::compile(pattern), std::invalid_argument) << pattern;
  }
}

TEST(UrlPattern, KeepsItsSource) {
  EXPECT_EQ(UrlPattern::compile("https://*.tsy.io/*").source(), "https://*.tsy.io/*");
}

}  // namespace
}  // namespace tessary::access

namespace tessary::access {
namespace {

TEST(SplitUrl, Components) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    const char* port;
    const char* path;
    const char* query;
    const char* fragment;
  };
  const Case cases[] = {
      {"https://app.tsy.io", "https", "app.tsy.io", "", "/", "", ""},
      {"https://app.tsy.io:443/a/b?x=1#f", "https", "app.tsy.io", "", "/a/b", "x=1", "f"},
      {"http://shell.localhost:8443//", "http", "shell.localhost", "8443", "//", "", ""},
      {"http://[::1]:8080/x", "http", "::1", "8080", "/x", "", ""},
      {"http://[::1]/x", "http", "::1", "", "/x", "", ""},
      {"http://h?q", "http", "h", "", "/", "q", ""},
      {"http://h#f?not-a-query", "http", "h", "", "/", "", "f?not-a-query"},
      {"shell://localhost", "shell", "localhost", "", "", "", ""},
      {"http://u:p@h:1/", "http", "h", "1", "/", "", ""},
      {"p:?", "p", "", "", "", "", ""},
      {"HTTP://1.2.3.4:80/", "HTTP", "1.2.3.4", "", "/", "", ""},
      // Names that begin like an IPv4 address are names, read whole.
      {"http://10.1.2.3.nip.io:8080/a?q#f", "http", "10.1.2.3.nip.io", "8080", "/a", "q", "f"},
      {"https://u@1.2.3.4.5", "https", "1.2.3.4.5", "", "/", "", ""},
  };
  for (const auto& c : cases) {
    const auto parts = split_url(c.url);
    ASSERT_TRUE(parts) << c.url;
    EXPECT_EQ(parts->scheme, c.scheme) << c.url;
    EXPECT_EQ(parts->host, c.host) << c.url;
    EXPECT_EQ(parts->port, c.port) << c.url;
    EXPECT_EQ(parts->path, c.path) << c.url;
    EXPECT_EQ(parts->query, c.query) << c.url;
    EXPECT_EQ(parts->fragment, c.fragment) << c.url;
  }
  const auto userinfo = split_url("http://u:p@h/");
  EXPECT_EQ(userinfo->username, "u");
  EXPECT_EQ(userinfo->password, "p");
  // Text that ends the authority early must not be read as a shorter host or port.
  for (const char* bad : {"", "null", "/path", "//host/", "http://a b/", "http://h:x/",
                          "http://h:8080x/", "http://a@b:c@d/", "http://1.2.3.4.5:x/",
                          "https://:sub.tsy.io/x", "http://h/\x01", "http://h/\x7f", "t:\x1f"}) {
    EXPECT_FALSE(split_url(bad)) << bad;
  }
}

}  // namespace
}  // namespace tessary::access
