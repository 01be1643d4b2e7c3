// The bridge's page scripts, embedded at build time from bridge/js/*.js (see embed_js.cmake).
#pragma once

#include <string_view>

namespace tessary::bridge::js {

// Declares the script texts that scripts.cpp copies as they stand or fills through
// render_template. `extern` is needed because a const at namespace scope otherwise has internal
// linkage, and each including file would then have to define its own. The views own nothing; they
// point at the embedded text.
extern const std::string_view bootstrap;
extern const std::string_view core;
extern const std::string_view event_initialization;
extern const std::string_view event_module;
extern const std::string_view freeze_prototype;
extern const std::string_view init_bundle;
extern const std::string_view ipc;
extern const std::string_view listen;
extern const std::string_view metadata;
extern const std::string_view path_module;
extern const std::string_view pattern;
extern const std::string_view post_message;
extern const std::string_view serializer;
extern const std::string_view unregister_listener;
extern const std::string_view web_message_linux;
extern const std::string_view web_message_windows;
extern const std::string_view webview_module;
extern const std::string_view window_module;

}  // namespace tessary::bridge::js
