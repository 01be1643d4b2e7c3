// A command call as the shell holds it, its outcome, and the one-shot sink its reply goes to.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "base/types.hpp"

namespace tessary {

struct CallRequest {
  std::string command;  // the command key, e.g. "plugin:window|title"
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string page_url;            // Origin header (primary route) or posting document (fallback)
  std::variant<Json, Bytes> body;  // JSON value or raw bytes
  HttpHeaders headers;
  std::string invoke_key;
  // The asking document's own id (Shell-Document header, or the message's `document`); empty when
  // the call named none.
  std::string document_id;

  bool raw_body() const { return std::holds_alternative<Bytes>(body); }
};

struct CallReply {
  enum class Kind { OkJson, OkRaw, Error };
  Kind kind = Kind::OkJson;
  std::string json;  // OkJson: the JSON text; Error: the failure value as JSON text
  Bytes bytes;       // OkRaw

  static CallReply ok(const Json& value) { return {Kind::OkJson, value.dump(), {}}; }
  static CallReply ok_json_text(std::string text) { return {Kind::OkJson, std::move(text), {}}; }
  static CallReply ok_raw(Bytes data) { return {Kind::OkRaw, {}, std::move(data)}; }
  static CallReply error(const std::string& message) {
    return {Kind::Error, Json(message).dump(), {}};
  }
  static CallReply error_value(const Json& value) { return {Kind::Error, value.dump(), {}}; }
};

// Delivers exactly one reply. Copies share one slot, so a reply can be sent later and from any
// thread; the first send wins and later ones are dropped. A call whose every copy is destroyed
// without a reply is answered with an error, so no page promise is left hanging by a bug.
class ReplySink {
 public:
  using Deliver = std::function<void(CallReply)>;

  ReplySink() = default;
  explicit ReplySink(Deliver deliver) : slot_(std::make_shared<Slot>(std::move(deliver))) {}

  void send(CallReply reply) const {
    if (slot_) slot_->send(std::move(reply));
  }
  void ok(const Json& value) const { send(CallReply::ok(value)); }
  void error(const std::string& message) const { send(CallReply::error(message)); }
  bool sent() const { return !slot_ || slot_->done.load(); }
  // Drops the call without any reply (a call with a wrong invoke key gets none).
  void discard() const {
    if (slot_) slot_->done.store(true);
  }

 private:
  struct Slot {
    explicit Slot(Deliver d) : deliver(std::move(d)) {}
    ~Slot() {
      if (!done.exchange(true) && deliver) deliver(CallReply::error("command produced no reply"));
    }
    void send(CallReply reply) {
      if (!done.exchange(true) && deliver) deliver(std::move(reply));
    }
    Deliver deliver;
    std::atomic<bool> done{false};
  };
  std::shared_ptr<Slot> slot_;
};

}  // namespace tessary
