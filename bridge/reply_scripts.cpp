/*
 * Builds the scripts as plain text: a value is first written as an expression, then placed in a
 * runCallback call. Expressions are pasted in unescaped, so a caller must pass valid JavaScript;
 * only text that goes through json_text is quoted here.
 */
#include "bridge/reply_scripts.hpp"

#include "bridge/scripts.hpp"
#include "bridge/template.hpp"

namespace tessary::bridge {

std::string value_expression(std::string_view json) {
  // Only the first character is examined, so a string or number stays literal at any length. An
  // array of 10240 bytes stays literal too; at 10241 it becomes a JSON.parse call.
  const bool structured = !json.empty() && (json.front() == '{' || json.front() == '[');
  if (structured && json.size() > kParseThreshold) {
    std::string parse = json_parse_expression(json);
    if (parse.size() < kLiteralCeiling) return parse;
  }
  return std::string(json);
}

std::string byte_array_expression(const Bytes& bytes) {
  std::string out;
  // A byte takes at most three digits and a comma, and the brackets take two more, so the text
  // never outgrows this.
  out.reserve(bytes.size() * 4 + 2);
  out.push_back('[');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += std::to_string(bytes[i]);
  }
  out.push_back(']');
  return out;
}

std::string array_buffer_expression(const Bytes& bytes) {
  return "new Uint8Array(" + byte_array_expression(bytes) + ").buffer";
}

std::string run_callback_script(std::uint32_t id, std::string_view expression) {
  std::string out = "window.__SHELL_INTERNALS__.runCallback(";
  out += std::to_string(id);
  out += ", ";
  out += expression;
  out += ")";
  return out;
}

std::string channel_message_expression(std::string_view expression, std::uint32_t index) {
  return "{ message: " + std::string(expression) + ", index: " + std::to_string(index) + " }";
}

std::string channel_end_script(std::uint32_t channel_id, std::uint32_t index) {
  return run_callback_script(channel_id, "{ end: true, index: " + std::to_string(index) + " }");
}

std::string fetch_script(std::uint32_t data_id, std::uint32_t id, const std::uint32_t* index) {
  // `index` is a pointer because 0 is a real index. With id 3 and index 0 the script ends up
  // calling runCallback(3, { message: response, index: 0 }).
  const std::string value =
      index ? channel_message_expression("response", *index) : std::string("response");
  return "window.__SHELL_INTERNALS__.invoke(" + json_text(std::string(kFetchChannelDataCommand)) +
         ", null, { headers: { 'Shell-Channel-Id': '" + std::to_string(data_id) +
         "' } }).then((response) => " + run_callback_script(id, value) + ").catch(console.error)";
}

std::string console_error_script(std::string_view text) {
  return "console.error(" + json_text(Json(std::string(text))) + ")";
}

}  // namespace tessary::bridge
