#include "bridge/message_head.hpp"

#include <array>

#include "base/echo.hpp"
#include "base/types.hpp"
#include "bridge/document_guard.hpp"

namespace tessary::bridge {
namespace {

// The four a head must have, then the one it may have.
enum Member { kKey, kCmd, kCallback, kError, kDocument, kMembers };
constexpr int kRequired = kDocument;
constexpr std::array<const char*, kMembers> kNames = {"__SHELL_INVOKE_KEY__", "cmd", "callback",
                                                      "error", "document"};

// Follows the parser's events through the head and stops it (by answering false) as soon as the
// head is read or cannot be.
class HeadReader final : public nlohmann::json_sax<Json> {
 public:
  MessageHead head;
  std::string error;
  std::size_t error_at = 0;  // where the parser failed, when it did
  bool complete() const { return complete_; }
  bool required_read() const {
    for (int m = 0; m < kRequired; ++m) {
      if (!seen_[m]) return false;
    }
    return true;
  }

  bool start_object(std::size_t) override {
    if (depth_++ == 0) return true;
    return value_fault();
  }
  bool key(string_t& name) override {
    for (int m = 0; m < kMembers; ++m) {
      if (name == kNames[m]) {
        if (seen_[m]) return fail("the member `" + name + "` appears twice");
        current_ = static_cast<Member>(m);
        return true;
      }
    }
    return end_of_head();
  }
  bool end_object() override { return end_of_head(); }
  bool string(string_t& value) override {
    if (current_ == kKey) return take(head.invoke_key, value);
    if (current_ == kCmd) return take(head.cmd, value);
    if (current_ == kDocument && is_document_id(value)) return take(head.document, value);
    return value_fault();
  }
  bool number_unsigned(number_unsigned_t value) override {
    if ((current_ != kCallback && current_ != kError) || value > 0xFFFFFFFFu) return value_fault();
    (current_ == kCallback ? head.callback : head.error) = static_cast<std::uint32_t>(value);
    return seen(current_);
  }
  bool null() override { return value_fault(); }
  bool boolean(bool) override { return value_fault(); }
  bool number_integer(number_integer_t) override { return value_fault(); }
  bool number_float(number_float_t, const string_t&) override { return value_fault(); }
  bool binary(binary_t&) override { return value_fault(); }
  bool start_array(std::size_t) override {
    if (depth_ == 0) return fail("invalid type: expected a call message object");
    return value_fault();
  }
  bool end_array() override { return value_fault(); }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    error_at = position;
    return fail(e.what());
  }

 private:
  bool take(std::string& into, string_t& value) {
    into = std::move(value);
    return seen(current_);
  }
  bool seen(Member m) {
    seen_[m] = true;
    current_ = kMembers;
    // The head is whole: the parser goes no further.
    if (required_read() && seen_[kDocument]) complete_ = true;
    return !complete_;
  }
  // Another member, or the end of the object: the head ends here, whole or not.
  bool end_of_head() {
    if (required_read()) {
      complete_ = true;
      return false;
    }
    return missing();
  }
  // A value where the head has none, or of the wrong kind for its member.
  bool value_fault() {
    if (depth_ == 0) return fail("invalid type: expected a call message object");
    switch (current_) {
      case kKey:
      case kCmd:
        return fail(std::string("invalid type for `") + kNames[current_] + "`: expected a string");
      case kCallback:
      case kError:
        return fail(std::string("invalid type for `") + kNames[current_] +
                    "`: expected an unsigned 32-bit number");
      case kDocument:
        return fail("invalid type for `document`: expected a document id");
      case kMembers:
        break;
    }
    return missing();
  }
  bool missing() {
    for (int m = 0; m < kRequired; ++m) {
      if (!seen_[m]) return fail(std::string("missing field `") + kNames[m] + "`");
    }
    return false;
  }
  bool fail(std::string message) {
    if (error.empty()) error = echoed(message);
    return false;
  }

  int depth_ = 0;
  bool complete_ = false;
  Member current_ = kMembers;
  std::array<bool, kMembers> seen_{};
};

}  // namespace

MessageHeadScan scan_message_head(std::string_view text) {
  const bool cut = text.size() > kMaxMessageHead;
  const std::string_view prefix = text.substr(0, kMaxMessageHead);
  HeadReader reader;
  Json::sax_parse(prefix.begin(), prefix.end(), &reader, nlohmann::detail::input_format_t::json,
                  false);
  MessageHeadScan out;
  // A prefix that ends inside the member after the four ends the head there.
  const bool ran_out = cut && reader.error_at >= prefix.size();
  if (reader.complete() || (ran_out && reader.required_read())) {
    out.head = std::move(reader.head);
  } else if (ran_out) {
    // The parser ran out of prefix inside the head.
    out.error =
        "the call's head (`__SHELL_INVOKE_KEY__`, `cmd`, `callback`, `error`) does not end "
        "within " +
        std::to_string(kMaxMessageHead) + " bytes";
  } else {
    out.error = reader.error.empty() ? "missing field `__SHELL_INVOKE_KEY__`" : reader.error;
  }
  return out;
}

}  // namespace tessary::bridge
