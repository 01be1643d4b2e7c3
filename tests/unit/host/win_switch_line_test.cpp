/*
 * Checks how optional extra arguments and an optional proxy URL become the browser's command line,
 * and how an identifier becomes a profile folder path. Extra arguments win outright; otherwise the
 * fixed defaults come first and a normalised proxy switch is appended to them.
 */
#include <gtest/gtest.h>

#include "host/win32/policy/profile_folder_win.hpp"
#include "host/win32/policy/switch_line.hpp"

namespace tessary::host {
namespace {

const std::string kBase =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
    " --autoplay-policy=no-user-gesture-required";

TEST(WinSwitchLine, DefaultLineWithAutoplay) {
  EXPECT_EQ(browser_switch_line(std::nullopt, std::nullopt), kBase);
}

TEST(WinSwitchLine, AdditionalArgumentsReplaceEverything) {
  EXPECT_EQ(browser_switch_line("--foo", "http://proxy:8080"), "--foo");
  // An empty string counts as given arguments, so even the defaults go; nullopt is what selects
  // them.
  EXPECT_EQ(browser_switch_line("", std::nullopt), "");
}

TEST(WinSwitchLine, ProxyForms) {
  struct Case {
    std::string url;
    std::string expected;
  };
  // Scheme and host come out in lower case, and credentials, path and query are dropped. A missing
  // port, or port 80 on http, leaves a bare colon.
  for (const Case& c : std::vector<Case>{
           {"http://proxy.local:8080", " --proxy-server=http://proxy.local:8080"},
           {"http://proxy.local", " --proxy-server=http://proxy.local:"},
           {"http://proxy.local:80/", " --proxy-server=http://proxy.local:"},
           {"HTTP://Proxy.Local:3128/path?q", " --proxy-server=http://proxy.local:3128"},
           {"socks5://10.0.0.1:1080", " --proxy-server=socks5://10.0.0.1:1080"},
           {"socks5://10.0.0.1", " --proxy-server=socks5://10.0.0.1:"},
           {"http://user:pw@host:81", " --proxy-server=http://host:81"},
           {"http://[::1]:8080", " --proxy-server=http://[::1]:8080"},
       }) {
    EXPECT_EQ(browser_switch_line(std::nullopt, c.url), kBase + c.expected) << c.url;
  }
}

TEST(WinSwitchLine, InvalidProxyUrls) {
  // Other schemes, a missing scheme or host, and a port such as 99999, above 65535, must throw
  // instead of reaching the switch line.
  for (std::string url :
       {"https://proxy:443", "ftp://proxy", "socks4://p:1", "proxy:8080", "http://", "http://:80",
        "http://host:99999", "http://host:8x", "http://host name:80", "http://[::1"}) {
    try {
      browser_switch_line(std::nullopt, url);
      ADD_FAILURE() << "accepted " << url;
    } catch (const InvalidProxyUrl& error) {
      EXPECT_STREQ(error.what(), "Invalid proxy url");
    }
  }
}

TEST(WinProfileFolder, IdentifierUnderLocalAppData) {
  const std::string local = "C:\\Users\\u\\AppData\\Local";
  EXPECT_EQ(profile_folder(local, "io.tsy.app"), local + "\\io.tsy.app");
  // A trailing backslash must not be doubled.
  EXPECT_EQ(profile_folder(local + "\\", "io.tsy.app"), local + "\\io.tsy.app");
}

}  // namespace
}  // namespace tessary::host
