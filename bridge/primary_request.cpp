/*
 * Turns a POST on the primary route into a CallRequest, or into the status and message that refuse
 * it, and builds the route's answers. check_primary_head reads headers only, so body_limit can
 * give the bound before a body is taken in. parse_primary_body relies on that head and moves its
 * fields and the request's into the call. parse_primary_request runs these steps in that order.
 * Nothing is kept between requests.
 */
#include "bridge/primary_request.hpp"

#include "base/echo.hpp"
#include "bridge/document_guard.hpp"
#include "bridge/request_body.hpp"
#include "bridge/text_checks.hpp"

namespace tessary::bridge {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kJson = "application/json";

// The three checks of a header that must be present and visible; returns the value or nullopt
// with `error` set.
const std::string* required_visible(const HttpHeaders& headers, std::string_view name,
                                    std::string_view missing, std::string_view not_string,
                                    std::string& error) {
  const std::string* value = find_header(headers, name);
  if (value == nullptr) {
    error = missing;
  } else if (!is_visible_header_value(*value)) {
    error = not_string;
    value = nullptr;
  }
  return value;
}

// Returns nullopt exactly when it has set `error`, so callers can return at once. `name` finds the
// header and `label` words the message: a Shell-Callback that is absent gives "missing
// Shell-Callback header", one that is not a number "Shell callback header value must be a numeric
// string".
std::optional<std::uint32_t> callback_header(const HttpHeaders& headers, std::string_view name,
                                             std::string_view label, std::string& error) {
  const std::string* value =
      required_visible(headers, name, "missing " + std::string(name) + " header",
                       std::string(label) + " header value must be a string", error);
  if (value == nullptr) return std::nullopt;
  auto id = parse_u32_decimal(*value);
  if (!id) error = std::string(label) + " header value must be a numeric string";
  return id;
}

// The wildcard lets a page of any origin read the answer. Shell-Response has to be exposed by
// name, because browsers hide a header outside the CORS safelist from cross-origin scripts.
// Entries are appended, so call this once per response.
void add_cors(HttpHeaders& headers) {
  headers.emplace_back("Access-Control-Allow-Origin", "*");
  headers.emplace_back("Access-Control-Expose-Headers", "Shell-Response");
}

Bytes to_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

}  // namespace

PrimaryHeadCheck check_primary_head(const HttpRequest& request) {
  PrimaryHeadCheck out;
  const HttpHeaders& headers = request.headers;

  // This default stays when Content-Type is absent or not visible text, so such a body is taken as
  // raw bytes, not refused.
  std::string content_type(kOctetStream);
  if (const std::string* value = find_header(headers, "Content-Type");
      value != nullptr && is_visible_header_value(*value)) {
    auto essence = mime_essence(*value);
    if (!essence) {
      out.error = "unknown content type";
      return out;
    }
    content_type = std::move(*essence);
  }

  const std::string* key =
      required_visible(headers, "Shell-Invoke-Key", "missing Shell-Invoke-Key header",
                       "Shell invoke key header value must be a string", out.error);
  if (key == nullptr) return out;

  const std::string* origin = required_visible(headers, "Origin", "missing Origin header",
                                               "Origin header value must be a string", out.error);
  if (origin == nullptr) return out;
  if (!is_absolute_url(*origin)) {
    out.error = "Origin header is not a valid URL";
    return out;
  }

  // Both ids are tested for presence, not value, so an id of 0 passes.
  const auto callback = callback_header(headers, "Shell-Callback", "Shell callback", out.error);
  if (!callback) return out;
  const auto error = callback_header(headers, "Shell-Error", "Shell error", out.error);
  if (!error) return out;

  const std::string* document = find_header(headers, "Shell-Document");
  if (document != nullptr && !is_document_id(*document)) {
    out.error = "Shell document header value must be a document id";
    return out;
  }

  // Comes last, so a text/plain request without an invoke key is told about the key, not the type.
  // Past this point, a head that is not JSON is an octet stream.
  if (content_type != kOctetStream && content_type != kJson) {
    out.error = "content type " + echoed(content_type) + " is not implemented";
    return out;
  }
  // The strings are copied out of the headers, so the head stays usable once the request has been
  // moved from.
  out.head = PrimaryHead{content_type == kJson,
                         *key,
                         *origin,
                         *callback,
                         *error,
                         document ? *document : std::string()};
  return out;
}

std::size_t body_limit(const PrimaryHead& head) {
  return head.json ? kMaxJsonBody : kMaxRawBody;
}

// The body's size is not checked here: the caller must already have held it to body_limit(head).
// On an error `call` stays empty and `status` keeps its default of 500.
PrimaryParse parse_primary_body(PrimaryHead head, HttpRequest request) {
  PrimaryParse out;
  CallRequest call;
  if (!head.json) {
    call.body = std::move(request.body);
  } else if (request.body.empty()) {
    // Json::parse throws on empty text, so a call sent without arguments gets an empty object
    // instead.
    call.body = Json::object();
  } else {
    const std::string_view text(reinterpret_cast<const char*>(request.body.data()),
                                request.body.size());
    // Measured on the text before parsing, so a value nested past the limit is never built.
    if (!json_depth_within_limit(text)) {
      out.error = "JSON value nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      return out;
    }
    try {
      call.body = Json::parse(text);
    } catch (const Json::exception& e) {
      out.error = echoed(e.what());
      return out;
    }
  }

  call.command = command_key_from_url(request.url);
  call.callback = head.callback;
  call.error = head.error;
  call.page_url = std::move(head.origin);
  call.invoke_key = std::move(head.invoke_key);
  call.document_id = std::move(head.document_id);
  call.headers = std::move(request.headers);
  out.call = std::move(call);
  return out;
}

PrimaryParse parse_primary_request(HttpRequest request) {
  PrimaryHeadCheck checked = check_primary_head(request);
  if (!checked.head) return {std::nullopt, std::move(checked.error)};
  const std::size_t limit = body_limit(*checked.head);
  // A body of exactly the limit passes: 4194304 bytes of JSON are parsed, one more byte gives 413.
  if (request.body.size() > limit) {
    return {std::nullopt, body_too_large_message(limit), 413};
  }
  return parse_primary_body(std::move(*checked.head), std::move(request));
}

// Answers the CORS preflight that the custom Shell-* request headers cause. No allowed methods are
// listed, since POST needs no such permission.
HttpResponse options_response() {
  HttpResponse response;
  response.headers.emplace_back("Access-Control-Allow-Headers", "*");
  add_cors(response.headers);
  return response;
}

HttpResponse method_not_allowed_response() {
  return text_response(405, "only POST and OPTIONS are allowed");
}

HttpResponse text_response(int status, std::string_view text) {
  HttpResponse response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "text/plain");
  add_cors(response.headers);
  response.body = to_bytes(text);
  return response;
}

// An error reply keeps the same HTTP status as a success, and both may be JSON, so Shell-Response
// is what tells the page which one it has.
HttpResponse reply_response(CallReply reply) {
  HttpResponse response;
  const bool raw = reply.kind == CallReply::Kind::OkRaw;
  response.headers.emplace_back("Content-Type", raw ? kOctetStream : kJson);
  response.headers.emplace_back("Shell-Response",
                                reply.kind == CallReply::Kind::Error ? "error" : "ok");
  add_cors(response.headers);
  response.body = raw ? std::move(reply.bytes) : to_bytes(reply.json);
  return response;
}

}  // namespace tessary::bridge
