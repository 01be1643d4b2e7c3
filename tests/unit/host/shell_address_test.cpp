#include "host/shell_address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessary::host {
namespace {

TEST(ShellAddress, TheLocalOriginsHostIsTheShellsOnEveryPortAndSchemeAndNothingElse) {
  struct Case {
    const char* url;
    ShellAddress expected;
  };
  const Case cases[] = {
      {"http://shell.localhost/", ShellAddress::LocalOrigin},
      {"http://shell.localhost", ShellAddress::LocalOrigin},
      {"http://shell.localhost:3000/", ShellAddress::LocalOrigin},
      {"http://shell.localhost:80/index.html?x=1#top", ShellAddress::LocalOrigin},
      {"https://shell.localhost/", ShellAddress::LocalOrigin},
      {"https://shell.localhost:8443/app.js", ShellAddress::LocalOrigin},
      {"HTTP://Shell.LocalHost:1/", ShellAddress::LocalOrigin},
      {"http://user:secret@shell.localhost:3000/", ShellAddress::LocalOrigin},
      // Look-alikes and other hosts stay on the network.
      {"http://shell.localhost.evil.com/", ShellAddress::Network},
      {"http://shell.localhost.evil.com:3000/", ShellAddress::Network},
      {"http://shell.localhost:secret@evil.com/", ShellAddress::Network},
      {"http://evilshell.localhost/", ShellAddress::Network},
      {"http://shell.localhost./", ShellAddress::Network},
      {"http://localhost:3000/", ShellAddress::Network},
      {"http://[::1]:3000/", ShellAddress::Network},
      {"ws://shell.localhost/", ShellAddress::Network},
      {"shell://localhost/", ShellAddress::Network},
      {"https://app.tsy.io/", ShellAddress::Network},
      {"", ShellAddress::Network},
      {"shell.localhost", ShellAddress::Network},
      // The ipc endpoint keeps its one form per scheme.
      {"http://ipc.localhost/plugin%3Awindow%7Ctitle", ShellAddress::Ipc},
      {"https://ipc.localhost/x", ShellAddress::Ipc},
      {"http://ipc.localhost:3000/x", ShellAddress::Network},
  };
  for (const Case& c : cases) EXPECT_EQ(shell_address_of(c.url), c.expected) << c.url;
}

// The runtime's filter syntax: "*" any run of characters, "?" one character, a backslash escapes
// the next; matched against the whole URL.
bool filter_matches(std::wstring_view filter, std::wstring_view url) {
  if (filter.empty()) return url.empty();
  if (filter[0] == L'*') {
    for (std::size_t skip = 0; skip <= url.size(); ++skip) {
      if (filter_matches(filter.substr(1), url.substr(skip))) return true;
    }
    return false;
  }
  if (url.empty()) return false;
  if (filter[0] == L'\\' && filter.size() > 1) {
    return filter[1] == url[0] && filter_matches(filter.substr(2), url.substr(1));
  }
  return (filter[0] == L'?' || filter[0] == url[0]) &&
         filter_matches(filter.substr(1), url.substr(1));
}

bool filtered(const std::vector<std::wstring>& filters, const std::string& url) {
  const std::wstring wide(url.begin(), url.end());
  for (const auto& filter : filters) {
    if (filter_matches(filter, wide)) return true;
  }
  return false;
}

TEST(ShellAddress, EveryFormOfTheShellsHostReachesTheHandler) {
  // A request the filters miss goes to the network while the page's origin is still the shell's.
  const char* shells[] = {
      "http://shell.localhost/",
      "http://shell.localhost:3000/index.html",
      "https://shell.localhost:8443/app.js",
      "http://user@shell.localhost:3000/",
      "http://user:secret@shell.localhost/",
      "https://@shell.localhost/",
      "http://a@b@shell.localhost:1/",
  };
  for (const char* scheme : {"http", "https"}) {
    const auto filters = shell_request_filters(scheme);
    for (const char* url : shells) {
      ASSERT_EQ(shell_address_of(url), ShellAddress::LocalOrigin) << url;
      EXPECT_TRUE(filtered(filters, url)) << scheme << " " << url;
    }
    const std::string ipc = std::string(scheme) + "://ipc.localhost/plugin%3Aapp%7Cversion";
    EXPECT_TRUE(filtered(filters, ipc)) << ipc;
  }
  // The ipc endpoint is filtered under the chosen scheme only.
  EXPECT_FALSE(filtered(shell_request_filters("http"), "https://ipc.localhost/x"));
  // Another host never reaches the handler; a coarse match is left to the network there.
  for (const char* other :
       {"http://example.com/", "https://app.tsy.io/", "http://localhost:3000/"}) {
    EXPECT_FALSE(filtered(shell_request_filters("http"), other)) << other;
  }
}

}  // namespace
}  // namespace tessary::host
