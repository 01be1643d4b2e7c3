// Reading a command's named arguments from its payload, with the failure texts pages see.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bridge/call.hpp"

namespace tessary::modules {

// A command failed; the message is the call's error text.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reader-style description of a value that has the wrong form, e.g. `invalid type: string "x",
// expected u32`.
std::string unexpected_value(const Json& value, std::string_view expected);

// "invalid args `key` for command `command`: reason"
CommandError invalid_args(std::string_view command, std::string_view key, std::string_view reason);

// The arguments of one call. Members are read by name; a payload that is not a JSON object has
// no members.
class Args {
 public:
  Args(std::string command, const CallRequest& request);

  const std::string& command() const { return command_; }

  // The member, or null when absent. Throws when the call carried raw bytes.
  const Json* find(std::string_view key) const;
  // Throws the missing-key text when absent.
  const Json& require(std::string_view key) const;

  std::string string(std::string_view key) const;
  std::optional<std::string> optional_string(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::uint32_t u32(std::string_view key) const;
  std::optional<std::uint32_t> optional_u32(std::string_view key) const;
  std::int32_t i32(std::string_view key) const;
  double number(std::string_view key) const;

  // Converts with a reader: a std::invalid_argument thrown by `read` becomes the invalid-args
  // text for this key.
  template <typename Read>
  auto read(std::string_view key, Read&& read_value) const -> decltype(read_value(Json())) {
    const Json& value = require(key);
    try {
      return read_value(value);
    } catch (const std::invalid_argument& e) {
      throw invalid_args(command_, key, e.what());
    }
  }
  template <typename Read>
  auto read_optional(std::string_view key, Read&& read_value) const
      -> std::optional<decltype(read_value(Json()))> {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::nullopt;
    try {
      return read_value(*value);
    } catch (const std::invalid_argument& e) {
      throw invalid_args(command_, key, e.what());
    }
  }

 private:
  std::string command_;
  const Json* payload_ = nullptr;  // null for a raw-bytes call
};

// Value readers; each throws std::invalid_argument with a reader-style description.
std::string read_string(const Json& value);
bool read_bool(const Json& value);
std::uint32_t read_u32(const Json& value);
std::int32_t read_i32(const Json& value);
std::uint8_t read_u8(const Json& value);
double read_f64(const Json& value);

}  // namespace tessary::modules
