/*
 * Turns a JSON value into a phrase for error texts, showing the content of booleans, strings and
 * numbers but just the kind of containers: 3 is described as an integer, 1.5 as floating point,
 * and an array as a sequence.
 */
#include "bridge/value_description.hpp"

namespace tessary::bridge {

std::string describe_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string:
      // Invalid UTF-8 from a page is shown replaced, never passed on.
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::binary:
      return "byte array";
    default:
      // Objects have no case of their own and are described here.
      return "map";
  }
}

}  // namespace tessary::bridge
