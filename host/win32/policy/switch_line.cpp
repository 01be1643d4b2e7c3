/*
 * Builds the switch text for starting the browser and turns a proxy URL into its switch.
 * proxy_switch cuts the URL apart in stages, scheme, authority, then host and port, and throws
 * InvalidProxyUrl as soon as a part does not fit. The switch is put together from the checked
 * parts, so user info, path and query are left out of it.
 */
#include "host/win32/policy/switch_line.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace tessary::host {

namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

}  // namespace

std::string proxy_switch(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0 ||
      !std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char)) {
    throw InvalidProxyUrl();
  }
  std::string scheme;
  for (char c : url.substr(0, colon)) scheme += lower(c);
  if (scheme != "http" && scheme != "socks5") throw InvalidProxyUrl();

  std::string_view authority = url.substr(colon + 3);
  // Cutting at the path first keeps an '@' in it from being taken for the end of the user info:
  // "user@Proxy:8080/x" becomes "Proxy:8080".
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {  // IPv6 literal keeps its brackets
    const auto close = host.find(']');
    if (close == std::string_view::npos) throw InvalidProxyUrl();
    port = host.substr(close + 1);
    host = host.substr(0, close + 1);
    if (!port.empty() && port.front() != ':') throw InvalidProxyUrl();
    if (!port.empty()) port.remove_prefix(1);
  } else if (const auto c = host.rfind(':'); c != std::string_view::npos) {
    port = host.substr(c + 1);
    host = host.substr(0, c);
  }
  if (host.empty()) throw InvalidProxyUrl();
  for (char c : host) {
    // Characters that would end the switch or start another one are not part of a host name.
    if (c == ' ' || c == '\t' || c == '"' || c == '\r' || c == '\n' || c == '\0') {
      throw InvalidProxyUrl();
    }
  }
  std::string port_text;
  if (!port.empty()) {
    std::uint32_t number = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The digits must fill the whole port, so "80a" is refused, and a number too large for 32 bits
    // is caught through error.
    if (error != std::errc{} || end != port.data() + port.size() || number > 65535) {
      throw InvalidProxyUrl();
    }
    if (!(scheme == "http" && number == 80)) port_text = std::to_string(number);
  }
  std::string host_text;
  for (char c : host) host_text += lower(c);
  return " --proxy-server=" + scheme + "://" + host_text + ":" + port_text;
}

std::string browser_switch_line(const std::optional<std::string>& additional_args,
                                const std::optional<std::string>& proxy_url) {
  // An empty string also counts as set and replaces the defaults; proxy_url is then not looked at.
  if (additional_args) return *additional_args;
  std::string line(kDefaultSwitches);
  line += kAutoplaySwitch;
  if (proxy_url) line += proxy_switch(*proxy_url);
  return line;
}

}  // namespace tessary::host
