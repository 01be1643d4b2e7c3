/*
 * Builds the HTML of the recovery page by filling a template's `{{name}}` placeholders from a
 * table of values. The failure reaches the page twice, as a fixed token and as a sentence for the
 * reader, each from its own switch. Text from the caller is escaped while the table is built, so
 * the substitution loop copies values as they are.
 */
#include "host/recovery_page.hpp"

#include "host/load_error_page.hpp"

namespace tessary::host {

extern const std::string_view recovery_page_template;
// host/failure_page.css, the style it shares with the load error page.
extern const std::string_view failure_page_style;

namespace {

std::string_view kind_token(EngineFailure failure) {
  switch (failure) {
    case EngineFailure::browser_process_exited:
      return "browser-process-exited";
    case EngineFailure::renderer_exited:
      return "renderer-exited";
    case EngineFailure::renderer_unresponsive:
      return "renderer-unresponsive";
    case EngineFailure::helper_exited:
      return "helper-exited";
  }
  // Reached by a value that no case names; the page still gets a token.
  return "unknown";
}

}  // namespace

std::string_view failure_words(EngineFailure failure) {
  switch (failure) {
    case EngineFailure::browser_process_exited:
      return "The web engine behind this window closed unexpectedly.";
    case EngineFailure::renderer_exited:
      return "The process that shows this page ended unexpectedly.";
    case EngineFailure::renderer_unresponsive:
      return "This page stopped responding and was stopped.";
    case EngineFailure::helper_exited:
      return "A helper process of the web engine ended unexpectedly.";
  }
  return "The web engine failed.";
}

std::string render_recovery_page(const RecoveryPage& page) {
  const std::string product = escape_html(page.product_name);
  // Style, kind, heading and advice go in unescaped because they come from the program itself; a
  // new row with text from the caller needs `escape_html`.
  const std::string values[][2] = {
      {"{{style}}", std::string(failure_page_style)},
      {"{{kind}}", std::string(kind_token(page.failure))},
      {"{{heading}}", "This window stopped working"},
      {"{{product}}", product},
      {"{{what}}", escape_html(failure_words(page.failure))},
      {"{{advice}}",
       "It was restarted several times within a minute and failed each time, so it was not "
       "restarted again. Retry loads it once more."},
      {"{{detail}}", escape_html(page.detail)},
      {"{{address}}", escape_html(page.retry_address)},
  };
  std::string out;
  std::string_view rest = recovery_page_template;
  // One pass over the template: a value is never searched for placeholders again.
  while (!rest.empty()) {
    const auto open = rest.find("{{");
    if (open == std::string_view::npos) break;
    out.append(rest.substr(0, open));
    rest.remove_prefix(open);
    bool replaced = false;
    for (const auto& [key, value] : values) {
      if (rest.substr(0, key.size()) == key) {
        out.append(value);
        rest.remove_prefix(key.size());
        replaced = true;
        break;
      }
    }
    // Text that matches no key is kept: for `{{x}}` the two braces are copied and the scan moves
    // past them, so the loop advances and `x}}` follows as plain text.
    if (!replaced) {
      out.append("{{");
      rest.remove_prefix(2);
    }
  }
  out.append(rest);
  return out;
}

}  // namespace tessary::host
