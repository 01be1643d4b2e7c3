/*
 * Turns members of a call's JSON payload into C++ values and builds the error texts for those that
 * do not fit. A typed getter passes its key and a reader to read or read_optional, which fetch the
 * member through require or find. The reader throws std::invalid_argument, and the template
 * rethrows it as a CommandError that names the key and the command. The free readers can also be
 * used inside a handler's own reader, with the same translation.
 */
#include "modules/args.hpp"

#include <cmath>
#include <limits>

#include "bridge/value_description.hpp"

namespace tessary::modules {
namespace {

template <typename T>
T read_integer(const Json& value, std::string_view expected) {
  // Must come first, because is_number_integer is also true for unsigned values, and one above the
  // int64 range would change its value in the signed branch.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      throw std::invalid_argument("invalid value: integer `" + value.dump() + "`, expected " +
                                  std::string(expected));
    }
    return static_cast<T>(v);
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    // The v > 0 guard keeps a negative number from turning into a huge one in the unsigned
    // comparison. For u8, -1 fails the lower bound and 256 the upper one.
    if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (v > 0 && static_cast<std::uint64_t>(v) >
                      static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
      throw std::invalid_argument("invalid value: integer `" + value.dump() + "`, expected " +
                                  std::string(expected));
    }
    return static_cast<T>(v);
  }
  throw std::invalid_argument(unexpected_value(value, expected));
}

}  // namespace

std::string unexpected_value(const Json& value, std::string_view expected) {
  return "invalid type: " + bridge::describe_value(value) + ", expected " + std::string(expected);
}

// Returns the error without throwing it; the caller throws.
CommandError invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  return CommandError("invalid args `" + std::string(key) + "` for command `" +
                      std::string(command) + "`: " + std::string(reason));
}

Args::Args(std::string command, const CallRequest& request) : command_(std::move(command)) {
  // Borrows the body from the request, so the request must outlive this object. With any other
  // kind of body payload_ stays null, which find reports as an error.
  if (const Json* body = std::get_if<Json>(&request.body)) payload_ = body;
}

const Json* Args::find(std::string_view key) const {
  if (!payload_) {
    throw CommandError("command " + command_ + " expected a value for key " + std::string(key) +
                       " but the IPC call used a bytes payload");
  }
  if (!payload_->is_object()) return nullptr;
  auto it = payload_->find(key);
  // A member whose value is JSON null counts as present here, so require accepts it and the reader
  // then decides.
  return it == payload_->end() ? nullptr : &*it;
}

const Json& Args::require(std::string_view key) const {
  const Json* value = find(key);
  if (!value)
    throw CommandError("command " + command_ + " missing required key " + std::string(key));
  return *value;
}

std::string Args::string(std::string_view key) const {
  return read(key, read_string);
}
// A missing member and a null one both give nullopt, but a value of the wrong type still throws.
std::optional<std::string> Args::optional_string(std::string_view key) const {
  return read_optional(key, read_string);
}
bool Args::boolean(std::string_view key) const {
  return read(key, read_bool);
}
std::uint32_t Args::u32(std::string_view key) const {
  return read(key, read_u32);
}
std::optional<std::uint32_t> Args::optional_u32(std::string_view key) const {
  return read_optional(key, read_u32);
}
std::int32_t Args::i32(std::string_view key) const {
  return read(key, read_i32);
}
double Args::number(std::string_view key) const {
  return read(key, read_f64);
}

std::string read_string(const Json& value) {
  if (!value.is_string()) throw std::invalid_argument(unexpected_value(value, "a string"));
  return value.get<std::string>();
}

bool read_bool(const Json& value) {
  if (!value.is_boolean()) throw std::invalid_argument(unexpected_value(value, "a boolean"));
  return value.get<bool>();
}

std::uint32_t read_u32(const Json& value) {
  return read_integer<std::uint32_t>(value, "u32");
}
std::int32_t read_i32(const Json& value) {
  return read_integer<std::int32_t>(value, "i32");
}
std::uint8_t read_u8(const Json& value) {
  return read_integer<std::uint8_t>(value, "u8");
}

double read_f64(const Json& value) {
  // Integers pass as well, so 3 is read as 3.0.
  if (!value.is_number()) throw std::invalid_argument(unexpected_value(value, "f64"));
  const double v = value.get<double>();
  if (!std::isfinite(v)) throw std::invalid_argument("invalid value: expected a finite f64");
  return v;
}

}  // namespace tessary::modules
