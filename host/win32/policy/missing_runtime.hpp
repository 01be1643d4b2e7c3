// What the user and the start-up code see when no web view runtime is available on Windows.
#pragma once

#include <string_view>

namespace tessary::host {

inline constexpr std::string_view kRuntimeDownloadUrl =
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// Three paragraphs, the second with one task-dialog hyperlink.
inline constexpr std::string_view kMissingRuntimeMessage =
    "Could not find the WebView2 Runtime.\n\n"
    "Make sure it is installed or download it from "
    "<A href=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n\n"
    "You may have it installed on another user account, but it is not available for this one.";

inline constexpr std::string_view kMissingRuntimeTitle = "Error";

// Errors of the runtime layer, as the start-up code reports them after "Failed to setup app: ".
inline constexpr std::string_view kRuntimeErrorPrefix = "runtime error: ";
inline constexpr std::string_view kRuntimeMissingError =
    "Could not find the webview runtime, make sure it is installed";
inline constexpr std::string_view kCreateWebviewErrorPrefix = "failed to create webview: ";
inline constexpr std::string_view kWebView2ErrorPrefix = "WebView2 error: ";

}  // namespace tessary::host
