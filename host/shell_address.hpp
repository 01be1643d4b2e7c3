// Which requests of a web view the shell answers itself. The local origin's host belongs to the
// shell on every port and under both web schemes: were any of them left to the network, a server
// listening on that loopback port would be classified as the local origin and get its grants.
#pragma once

#include <string_view>

namespace tessary::host {

enum class ShellAddress {
  Network,      // not the shell's: the request goes where it was sent
  LocalOrigin,  // answered from the asset table
  Ipc,          // the invoke transport's primary route
};

// Decides for a request URL as the engine reports it (absolute, normalised). The local origin is
// http or https with the host exactly shell.localhost, any port; look-alike hosts such as
// shell.localhost.example.com stay on the network. The ipc endpoint keeps its one form per
// scheme, http(s)://ipc.localhost/ without a port.
ShellAddress shell_address_of(std::string_view url);

}  // namespace tessary::host
