#include "host/shell_address.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tessary::host
