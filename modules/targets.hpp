// The "label" argument rule shared by the window and web view commands, and the value forms they
// answer with.
#pragma once

#include <string>

#include "modules/table_module.hpp"
#include "shell/backend.hpp"

namespace tessary::modules {

// The window named by "label", or the window hosting the calling web view when the label is
// absent or empty. Throws "window not found".
NativeWindow& target_window(const Call& call, std::string* label_out = nullptr);
// The same for web views; throws "webview not found".
NativeWebview& target_webview(const Call& call, std::string* label_out = nullptr);

Json size_json(PhysicalSize size);
Json position_json(PhysicalPosition position);
Json monitor_json(const Monitor& monitor);

// A size or position argument: {"width","height"} / {"x","y"} in physical pixels, or the tagged
// forms {"Physical": {...}} and {"Logical": {...}}; logical values are turned into physical
// pixels at `scale_factor`, to the nearest whole pixel. Throw std::invalid_argument.
PhysicalSize read_size(const Json& value, double scale_factor);
PhysicalPosition read_position(const Json& value, double scale_factor);

}  // namespace tessary::modules
