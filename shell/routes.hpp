// The two roads by which a page's call reaches the shell.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "bridge/frame_document.hpp"
#include "bridge/request_body.hpp"

namespace tessary {
class Shell;
}

namespace tessary::bridge {

// The "ipc" scheme handler of one web view. The headers and the invoke key are checked before the
// body is read from `body`, and the read stops at the body's limit (413). `respond` may be called
// later, from any thread; a call with a wrong invoke key gets no answer.
void handle_primary_request(Shell& shell, std::string_view webview_label, HttpRequest request,
                            const BodyStream& body, std::function<void(HttpResponse)> respond);
// The same for a request that carries its whole body.
void handle_primary_request(Shell& shell, std::string_view webview_label, HttpRequest request,
                            std::function<void(HttpResponse)> respond);

// The message-channel fallback of one web view. `frame` is the iframe document that posted the
// message on a channel of its own; without it the message came from the top document.
void handle_fallback_message(Shell& shell, std::string_view webview_label,
                             const std::string& page_url, const std::string& text,
                             std::optional<FrameDocument> frame = std::nullopt);

}  // namespace tessary::bridge
