/*
 * Sorts request URLs into the shell's own and the network's, and builds the filters that bring the
 * former to the handler. Classification tries the fixed ipc prefixes first, then cuts the URL down
 * to scheme, host and port; whatever fails a step is left to the network.
 */
#include "host/shell_address.hpp"

namespace tessary::host {
namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

ShellAddress shell_address_of(std::string_view url) {
  if (starts_with(url, "http://ipc.localhost/") || starts_with(url, "https://ipc.localhost/")) {
    return ShellAddress::Ipc;
  }
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return ShellAddress::Network;
  const std::string_view scheme = url.substr(0, sep);
  if (!equals_ignoring_case(scheme, "http") && !equals_ignoring_case(scheme, "https")) {
    return ShellAddress::Network;
  }
  std::string_view authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  // The host follows any user information and ends at the port.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  for (char c : port) {
    if (c < '0' || c > '9') return ShellAddress::Network;
  }
  return equals_ignoring_case(host, "shell.localhost") ? ShellAddress::LocalOrigin
                                                       : ShellAddress::Network;
}

std::vector<std::wstring> shell_request_filters(std::string_view ipc_scheme) {
  std::vector<std::wstring> filters;
  for (const wchar_t* scheme : {L"http", L"https"}) {
    // No slash stands before the `*`, so a port may follow the host.
    filters.push_back(std::wstring(scheme) + L"://shell.localhost*");
    filters.push_back(std::wstring(scheme) + L"://*@shell.localhost*");
  }
  filters.push_back(std::wstring(ipc_scheme.begin(), ipc_scheme.end()) + L"://ipc.localhost/*");
  return filters;
}

}  // namespace tessary::host
