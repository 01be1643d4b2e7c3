// The primary route's request checks and response forms, as pure functions over the request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "bridge/call.hpp"

namespace tessary::bridge {

// Either the call the request carries, or the message of the first check that failed.
struct PrimaryParse {
  std::optional<CallRequest> call;
  std::string error;
};

// Runs the checks on a POST in their fixed order and builds the CallRequest (page URL from
// Origin, every request header kept). The command key comes from the request URL's path.
PrimaryParse parse_primary_request(HttpRequest request);

// Responses; each carries the CORS headers every answer of the ipc scheme has.
HttpResponse options_response();
HttpResponse method_not_allowed_response();
HttpResponse text_response(int status, std::string_view text);
HttpResponse reply_response(CallReply reply);

}  // namespace tessary::bridge
