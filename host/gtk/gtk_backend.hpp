// The Linux backend: GTK 3 windows with a WebKitGTK 4.1 web view as their content.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "context/icon_image.hpp"
#include "shell/backend.hpp"

namespace tessary::host {

// What the GTK backend needs to know about the application that the window definitions do not
// carry: the identifier names the browsing-profile folders, the icon goes on every window, the
// product name heads the page shown when a load fails.
struct GtkAppInfo {
  std::string identifier;
  std::optional<IconImage> window_icon;
  std::string product_name;
};

// Opens the display. Throws std::runtime_error when there is none. The application info must be
// given before the first web view is created, here or through set_gtk_app_info.
std::unique_ptr<Backend> make_gtk_backend();
std::unique_ptr<Backend> make_gtk_backend(GtkAppInfo info);
// Hands the application info to a backend made by make_gtk_backend; other backends ignore it.
void set_gtk_app_info(Backend& backend, GtkAppInfo info);

// The forms pages see on Linux: local origin shell://localhost, "/" paths, "linux".
PlatformForms gtk_platform_forms();

}  // namespace tessary::host
