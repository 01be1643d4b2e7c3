/*
 * Fills script templates and turns JSON values into script text: json_text serializes a value,
 * json_parse_expression quotes that text for a script, and render_template copies it into place.
 */
#include "bridge/template.hpp"

namespace tessary::bridge {

std::string render_template(std::string_view source, const std::vector<Placeholder>& placeholders) {
  std::string out;
  out.reserve(source.size());
  std::size_t copied = 0;
  std::size_t at = source.find("__");
  while (at != std::string_view::npos) {
    const Placeholder* hit = nullptr;
    for (const auto& placeholder : placeholders) {
      // The first match in list order wins, so a name that is a prefix of another must come after
      // it.
      if (source.compare(at, placeholder.name.size(), placeholder.name) == 0) {
        hit = &placeholder;
        break;
      }
    }
    if (hit == nullptr) {
      // Advancing by one byte lets ___RAW_x match from its second underscore.
      at = source.find("__", at + 1);
      continue;
    }
    out.append(source.substr(copied, at - copied));
    out.append(hit->text);
    copied = at + hit->name.size();
    at = source.find("__", copied);
  }
  out.append(source.substr(copied));
  return out;
}

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string json_parse_expression(std::string_view json) {
  std::string out = "JSON.parse('";
  out.reserve(json.size() + 16);
  for (char c : json) {
    // A JSON \n gains a second backslash, so the script literal hands JSON.parse the original two
    // characters.
    if (c == '\\' || c == '\'') out.push_back('\\');
    out.push_back(c);
  }
  out += "')";
  return out;
}

}  // namespace tessary::bridge
