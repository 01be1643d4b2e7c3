// The environment options object handed to the runtime: our own COM object answering the
// option interfaces this program sets (the base options, browser extensions, scroll bar style).
// Every other option interface is refused, so the runtime keeps its defaults for them.
#pragma once

#include <atomic>
#include <string>

#include "host/win32/webview2/com_ptr.hpp"

namespace tessary::host::win32 {

inline constexpr wchar_t kTargetCompatibleBrowserVersion[] = L"143.0.3650.58";

struct EnvironmentOptionValues {
  std::wstring additional_browser_arguments;
  std::wstring language;  // empty: the runtime chooses
  bool browser_extensions = false;
  bool fluent_overlay_scroll_bars = false;
};

ComPtr<wv2::ICoreWebView2EnvironmentOptions> make_environment_options(
    EnvironmentOptionValues values);

}  // namespace tessary::host::win32
