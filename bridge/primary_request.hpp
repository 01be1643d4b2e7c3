// The primary route's request checks and response forms, as pure functions over the request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "bridge/call.hpp"

namespace tessary::bridge {

// What a POST's headers say, checked before any of its body is read.
struct PrimaryHead {
  bool json = false;  // application/json; otherwise the body is raw bytes
  std::string invoke_key;
  std::string origin;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string document_id;  // Shell-Document, when sent
};

// Either the head, or the message of the first header check that failed.
struct PrimaryHeadCheck {
  std::optional<PrimaryHead> head;
  std::string error;
};

// Runs the header checks in their fixed order (content type, invoke key header, Origin, the two
// callback ids, the document id when present, then whether the content type is one the route
// reads). The body is not looked at.
PrimaryHeadCheck check_primary_head(const HttpRequest& request);

// The most body bytes the route reads for this head: kMaxJsonBody for JSON, kMaxRawBody for raw.
std::size_t body_limit(const PrimaryHead& head);

// Either the call the request carries, or the status and message of the first check that failed
// (500, or 413 for a body larger than its limit).
struct PrimaryParse {
  std::optional<CallRequest> call;
  std::string error;
  int status = 500;
};

// Builds the CallRequest from a checked head and the request with its whole body (page URL from
// Origin, every request header kept; the command key from the URL's path). A JSON body is parsed.
PrimaryParse parse_primary_body(PrimaryHead head, HttpRequest request);

// Both steps for a request whose body is already in memory, the body's limit included.
PrimaryParse parse_primary_request(HttpRequest request);

// Responses; each carries the CORS headers every answer of the ipc scheme has.
HttpResponse options_response();
HttpResponse method_not_allowed_response();
HttpResponse text_response(int status, std::string_view text);
HttpResponse reply_response(CallReply reply);

}  // namespace tessary::bridge
