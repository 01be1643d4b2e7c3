// Which requests of a web view the shell answers itself. The local origin's host belongs to the
// shell on every port and under both web schemes: were any of them left to the network, a server
// listening on that loopback port would be classified as the local origin and get its grants.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The runtime's request filters that bring every request shell_address_of answers as the shell's
// to the handler ("*" any run of characters, matched against the whole URL). The local origin's
// host may follow user information ("http://user@shell.localhost:3000/"), which a filter on the
// scheme and host alone would miss. The coarse filters also let look-alikes through; the handler
// leaves those to the network. `ipc_scheme` is "http" or "https".
std::vector<std::wstring> shell_request_filters(std::string_view ipc_scheme);

}  // namespace tessary::host
