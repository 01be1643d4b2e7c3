/*
 * Parses the text of a fallback-route call into a FallbackMessage or an error text. Size and
 * nesting are checked on the raw text before a JSON tree is built, then the members are read one
 * by one. The helpers report a bad member by throwing Failure, which parse_fallback_message turns
 * into the error. Strings and the payload are moved out of the parsed document, which is used up
 * in the process.
 */
#include "bridge/fallback_message.hpp"

#include "base/echo.hpp"
#include "bridge/request_body.hpp"
#include "bridge/text_checks.hpp"

namespace tessary::bridge {
namespace {

// Thrown by the helpers below and caught in parse_fallback_message, so a new caller of theirs must
// catch it too.
struct Failure {
  std::string message;
};

Json& member(Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) throw Failure{std::string("missing field `") + name + "`"};
  return *it;
}

std::uint32_t id_member(Json& object, const char* name) {
  const Json& value = member(object, name);
  // Negative numbers and fractions are not stored as unsigned and fail here. The range is checked
  // at 64 bits because the cast below would turn 4294967296 into 0.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0xFFFFFFFFu) {
    throw Failure{std::string("invalid type for `") + name +
                  "`: expected an unsigned 32-bit number"};
  }
  return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

std::string string_member(Json& object, const char* name) {
  Json& value = member(object, name);
  if (!value.is_string()) {
    throw Failure{std::string("invalid type for `") + name + "`: expected a string"};
  }
  // Leaves the member in the document moved from, so each one can be read only once.
  return std::move(value.get_ref<std::string&>());
}

void read_options(Json& options, FallbackMessage& message) {
  // Null counts as absent here, and likewise for the headers and the blocked flag below.
  if (options.is_null()) return;
  if (!options.is_object()) throw Failure{"invalid type for `options`: expected an object"};
  if (auto headers = options.find("headers"); headers != options.end() && !headers->is_null()) {
    if (!headers->is_object()) {
      throw Failure{"invalid type for `options.headers`: expected a map of texts"};
    }
    for (auto& [name, value] : headers->items()) {
      if (!value.is_string()) {
        throw Failure{"invalid type for header `" + name + "`: expected a string"};
      }
      const auto& text = value.get_ref<const std::string&>();
      // Name and value are both checked before the pair is stored; one bad header fails the whole
      // message.
      if (!is_http_token(name) || !is_valid_header_value(text)) {
        throw Failure{"invalid header `" + name + "` `" + text + "`"};
      }
      message.headers.emplace_back(name, text);
    }
  }
  if (auto blocked = options.find("customProtocolIpcBlocked");
      blocked != options.end() && !blocked->is_null()) {
    if (!blocked->is_boolean()) {
      throw Failure{"invalid type for `options.customProtocolIpcBlocked`: expected a boolean"};
    }
    message.custom_protocol_ipc_blocked = blocked->get<bool>();
  }
}

}  // namespace

FallbackParse parse_fallback_message(std::string_view text) {
  FallbackParse out;
  if (text.size() > kMaxJsonBody) {
    out.error = "the message is larger than " + std::to_string(kMaxJsonBody) + " bytes";
    return out;
  }
  // Must come before the parse, so that a tree deeper than the limit is never built.
  if (!json_depth_within_limit(text)) {
    out.error = "JSON value nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return out;
  }
  Json document;
  try {
    document = Json::parse(text);
  } catch (const Json::exception& e) {
    out.error = echoed(e.what());
    return out;
  }
  try {
    if (!document.is_object()) throw Failure{"invalid type: expected a call message object"};
    FallbackMessage message;
    message.cmd = string_member(document, "cmd");
    message.callback = id_member(document, "callback");
    message.error = id_member(document, "error");
    message.invoke_key = string_member(document, "__SHELL_INVOKE_KEY__");
    if (auto options = document.find("options"); options != document.end()) {
      read_options(*options, message);
    }
    // Moved, never copied: copying a JSON value recurses once per nesting level.
    if (auto payload = document.find("payload"); payload != document.end()) {
      message.payload = std::move(*payload);
    }
    // Assigned last, so a failure in any member hands back the error without a half-filled
    // message.
    out.message = std::move(message);
  } catch (const Failure& failure) {
    out.error = echoed(failure.message);
  }
  return out;
}

}  // namespace tessary::bridge
