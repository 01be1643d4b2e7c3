// The Windows backend: Win32 windows whose client area is a WebView2 web view.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "context/icon_image.hpp"
#include "shell/backend.hpp"

namespace tessary::host {

// What the Windows backend needs to know about the application that the window definitions do
// not carry: the identifier names the profile folder, the icon goes on every window.
struct Win32AppInfo {
  std::string identifier;
  std::optional<IconImage> window_icon;
};

// Call on the thread that will run the event loop.
std::unique_ptr<Backend> make_win32_backend(Win32AppInfo info = {});
// Hands the application info to a backend made by make_win32_backend; other backends ignore it.
void set_win32_app_info(Backend& backend, Win32AppInfo info);

// The forms pages see on Windows: http://shell.localhost, "\" paths, "windows".
PlatformForms win32_platform_forms();

}  // namespace tessary::host
