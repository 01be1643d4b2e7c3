// The two roads by which a page's call reaches the shell.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace tessary {
class Shell;
}

namespace tessary::bridge {

// The "ipc" scheme handler of one web view. `respond` may be called later, from any thread.
void handle_primary_request(Shell& shell, std::string_view webview_label, HttpRequest request,
                            std::function<void(HttpResponse)> respond);

// The message-channel fallback of one web view. `eval_in_sender` evaluates a script in the
// document that posted the message (an iframe has a channel of its own); without it the answer
// goes to the web view's top document.
void handle_fallback_message(Shell& shell, std::string_view webview_label,
                             const std::string& page_url, const std::string& text,
                             std::function<void(std::string)> eval_in_sender = {});

}  // namespace tessary::bridge
