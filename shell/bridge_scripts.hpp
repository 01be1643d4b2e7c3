// The bridge script list of a web view, taken from the running shell.
#pragma once

#include <string_view>
#include <vector>

#include "bridge/platform_forms.hpp"

namespace tessary {
class Shell;
}

namespace tessary::bridge {

// The bridge script list of a new web view, in registration order.
std::vector<BridgeScript> build_bridge_scripts(const Shell& shell, std::string_view window_label,
                                               std::string_view webview_label,
                                               bool use_https_scheme);

}  // namespace tessary::bridge
