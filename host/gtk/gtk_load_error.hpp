// The shell's own page for a failed top-level load in a web view (see host/load_error_page.hpp).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace tessary::host::gtk {

// From now on a failed top-level load of `view` shows the shell's page instead of the engine's
// one-line text, and the load is retried once when the network comes back while it is shown.
// `local_origin` is the platform's form of the local origin, for which the page is never shown.
void attach_load_error_page(WebKitWebView* view, std::string product_name,
                            std::string local_origin);

}  // namespace tessary::host::gtk
