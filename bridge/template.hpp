// Filling the placeholders of the bridge's script templates.
//
// A name that starts with __TEMPLATE_ takes a value, written as JSON.parse of a single-quoted JSON
// text; one that starts with __RAW_ takes script text as it is. Placeholders are found in one pass
// over the template, so text inserted for one placeholder is never searched for another.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"

namespace tessary::bridge {

struct Placeholder {
  std::string_view name;  // e.g. "__TEMPLATE_os_name__"
  std::string text;       // what replaces it
};

std::string render_template(std::string_view source, const std::vector<Placeholder>& placeholders);

// JSON text of a value; invalid UTF-8 in texts becomes U+FFFD instead of failing.
std::string json_text(const Json& value);

// JSON.parse('<json text>') with every backslash and single quote of the text escaped.
std::string json_parse_expression(std::string_view json);

// The text a __TEMPLATE_ placeholder receives for a value.
inline std::string template_value(const Json& value) {
  return json_parse_expression(json_text(value));
}

}  // namespace tessary::bridge
