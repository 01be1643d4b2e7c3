// The browser switches a web view starts with on Windows.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessary::host {

inline constexpr std::string_view kDefaultSwitches =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
inline constexpr std::string_view kAutoplaySwitch = " --autoplay-policy=no-user-gesture-required";

struct InvalidProxyUrl : std::runtime_error {
  InvalidProxyUrl() : std::runtime_error("Invalid proxy url") {}
};

// `additional_args`, when set, is the whole line. Otherwise the default line, the autoplay
// switch, and the proxy switch when a proxy is given. Throws InvalidProxyUrl for a proxy whose
// scheme is neither http nor socks5, or that is not an address at all.
std::string browser_switch_line(const std::optional<std::string>& additional_args,
                                const std::optional<std::string>& proxy_url);

// " --proxy-server=<scheme>://<host>:<port>"; the port is empty when the address names none or
// names its scheme's default.
std::string proxy_switch(std::string_view proxy_url);

}  // namespace tessary::host
