// Engine failures of a WebKitGTK web view: a web process that crashed or ran out of memory is
// replaced by a reload, one that stays unresponsive past the grace period is ended and reloaded,
// and past the bound the shell's failure page is shown until the user retries.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace tessary::host::gtk {

struct WebviewCore;

void attach_engine_recovery(WebKitWebView* view, const std::shared_ptr<WebviewCore>& core,
                            std::string label, std::string product_name, std::string start_url);

}  // namespace tessary::host::gtk
