/*
 * Builds the condition that ties a script to the document that asked for it. The call's page
 * address is reduced to an origin and its document id is checked for form; guarded_script then
 * wraps the script in an if statement that tests them, origin first.
 */
#include "bridge/document_guard.hpp"

#include "access/url_parts.hpp"
#include "base/types.hpp"

namespace tessary::bridge {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string tuple_origin(std::string_view page_url) {
  const auto parts = access::split_url(page_url);
  if (!parts || !parts->has_authority || parts->host.empty()) return {};
  const std::string scheme = lower(parts->scheme);
  if (scheme != "http" && scheme != "https") return {};
  std::string host = lower(parts->host);
  // A host with a colon needs brackets before a port can follow: ::1 with port 8080 becomes
  // [::1]:8080.
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  std::string origin = scheme + "://" + host;
  if (!parts->port.empty()) origin += ":" + std::string(parts->port);
  return origin;
}

}  // namespace

bool is_document_id(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

DocumentGuard document_guard(std::string_view page_url, std::string_view document_id) {
  // An id of any other form gives an empty guard, which guarded_script takes as no guard.
  if (!is_document_id(document_id)) return {};
  return {tuple_origin(page_url), std::string(document_id)};
}

std::string guarded_script(const DocumentGuard& guard, std::string_view script) {
  if (guard.id.empty()) return std::string(script);
  std::string out = "if (";
  if (!guard.origin.empty()) out += "location.origin === " + Json(guard.origin).dump() + " && ";
  out +=
      "window.__SHELL_INTERNALS__ && window.__SHELL_INTERNALS__.inDocument && "
      "window.__SHELL_INTERNALS__.inDocument(\"" +
      guard.id + "\")) {\n";
  out += script;
  // The line break keeps a script that ends in a line comment from swallowing the closing brace.
  out += "\n}";
  return out;
}

}  // namespace tessary::bridge
