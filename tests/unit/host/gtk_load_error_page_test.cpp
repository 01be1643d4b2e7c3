#include <gtest/gtest.h>

#include "host/load_error_page.hpp"

namespace tessary::host {
namespace {

using R = LoadFailureReason;

TEST(LoadErrorPage, FailuresAreNamedInPlainWordsAndCancelledLoadsAreNotShown) {
  struct Case {
    const char* domain;
    int code;
    bool online;
    std::optional<R> reason;
  };
  // Domains and codes as WebKitGTK 2.50 reports them (g-io 39 for a closed loopback port,
  // g-resolver 0 for an unknown host, g-tls 2 for a self-signed certificate).
  const Case cases[] = {
      {"g-io-error-quark", 39, true, R::ConnectionRefused},
      {"g-io-error-quark", 39, false, R::ConnectionRefused},  // loopback needs no network
      {"g-resolver-error-quark", 0, true, R::NameNotResolved},
      {"g-resolver-error-quark", 1, true, R::NameNotResolved},
      {"g-resolver-error-quark", 1, false, R::NoNetwork},
      {"g-resolver-error-quark", 0, false, R::NoNetwork},
      {"g-io-error-quark", 28, true, R::NameNotResolved},
      {"g-io-error-quark", 38, true, R::NoNetwork},
      {"g-io-error-quark", 24, true, R::Timeout},
      {"g-io-error-quark", 24, false, R::NoNetwork},
      {"g-tls-error-quark", 2, true, R::TlsError},
      {"g-tls-error-quark", 4, false, R::TlsError},
      {"WebKitNetworkError", 300, true, R::Other},
      {"WebKitNetworkError", 303, true, R::Other},
      {"WebKitPolicyError", 101, true, R::Other},
      {"g-io-error-quark", 44, true, R::Other},  // connection reset
      // Not failures the user has to see.
      {"WebKitNetworkError", 302, true, std::nullopt},  // cancelled
      {"WebKitPolicyError", 102, true, std::nullopt},   // became a download
      {"WebKitPluginError", 204, true, std::nullopt},
      {"WebKitDownloadError", 499, true, std::nullopt},
      {"g-io-error-quark", 19, false, std::nullopt},  // cancelled
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_load_failure({c.domain, c.code}, c.online), c.reason)
        << c.domain << " " << c.code << (c.online ? " online" : " offline");
  }
  EXPECT_EQ(reason_words(R::NoNetwork), "no network");
  EXPECT_EQ(reason_words(R::NameNotResolved), "name not resolved");
  EXPECT_EQ(reason_words(R::ConnectionRefused), "connection refused");
  EXPECT_EQ(reason_words(R::TlsError), "TLS error");
  EXPECT_EQ(reason_words(R::Timeout), "timeout");
}

TEST(LoadErrorPage, NeverStandsInForTheShellsOwnOrigins) {
  const std::pair<const char*, bool> cases[] = {
      {"https://app.tsy.io/", true},
      {"http://127.0.0.1:4711/start?x=1#frag", true},
      {"file:///home/user/page.html", true},
      {"https://shell.localhost/", true},  // the Windows form is not local on Linux
      {"shell://localhost/index.html", false},
      {"SHELL://LOCALHOST/", false},
      {"ipc://localhost/plugin%3Awindow%7Ctitle", false},
      {"not an address", false},
  };
  for (const auto& [address, allowed] : cases) {
    EXPECT_EQ(error_page_allowed_for(address, "shell://localhost"), allowed) << address;
  }
}

TEST(LoadErrorPage, OutsideTextIsEscapedAndNeverExpanded) {
  LoadErrorPage page;
  page.product_name = "Tessary";
  page.address = "http://h/\"><script>alert(1)</script>{{product}}";
  page.reason = R::ConnectionRefused;
  page.detail = "Could not connect to <img src=x onerror=alert(2)> & 'more'";
  const std::string html = render_load_error_page(page);

  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("http://h/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;{{product}}"),
            std::string::npos);
  EXPECT_NE(html.find("&lt;img src=x onerror=alert(2)&gt; &amp; &#39;more&#39;"),
            std::string::npos);
  EXPECT_NE(html.find("<div class=\"product\">Tessary</div>"), std::string::npos);
  EXPECT_NE(html.find("Reason: connection refused"), std::string::npos);
  EXPECT_NE(html.find("data-shell-load-error=\"connection refused\""), std::string::npos);
  EXPECT_NE(html.find(">Retry</button>"), std::string::npos);
  EXPECT_NE(html.find("prefers-color-scheme: dark"), std::string::npos);
  // Every placeholder of the template was filled; the only braces left are the address's own.
  EXPECT_EQ(html.find("{{"), html.find("{{product}}"));
  EXPECT_EQ(html.find("{{", html.find("{{product}}") + 1), std::string::npos);
}

TEST(LoadErrorPage, TheNetworkComingBackRetriesOncePerPageShown) {
  ReconnectRetry retry;
  EXPECT_FALSE(retry.network_changed(true)) << "no page shown";

  retry.shown(false);
  EXPECT_FALSE(retry.network_changed(false));
  EXPECT_TRUE(retry.network_changed(true));
  EXPECT_FALSE(retry.network_changed(false));
  EXPECT_FALSE(retry.network_changed(true)) << "a second return before the page is shown again";

  // Shown while the system still reports a network: only a return after a loss counts.
  retry.shown(true);
  EXPECT_FALSE(retry.network_changed(true));
  EXPECT_FALSE(retry.network_changed(false));
  EXPECT_TRUE(retry.network_changed(true));

  // The user went elsewhere before the network came back.
  retry.shown(false);
  retry.left();
  EXPECT_FALSE(retry.network_changed(true));
  EXPECT_FALSE(retry.showing());
}

}  // namespace
}  // namespace tessary::host
