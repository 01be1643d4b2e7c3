/*
 * Decides what happens after a page load has failed. An engine error is sorted into a reason or
 * into nothing to show, the address is checked for whether a page may stand in for it, and the
 * page is built from a template with its text values escaped. Those functions keep no state
 * between calls; ReconnectRetry does, with two flags that tell when one automatic reload is due.
 */
#include "host/load_error_page.hpp"

#include <stdexcept>

#include "access/origin.hpp"
#include "access/url_parts.hpp"

namespace tessary::host {

// The template's text and its style, generated at build time from host/load_error_page.html and
// host/failure_page.css.
extern const std::string_view load_error_page_template;
extern const std::string_view failure_page_style;

namespace {

// Error domains and codes as GLib, GIO and WebKitGTK define them. Spelled out here so the
// decision builds and is tested without those headers.
constexpr std::string_view kIoDomain = "g-io-error-quark";
constexpr std::string_view kResolverDomain = "g-resolver-error-quark";
constexpr std::string_view kTlsDomain = "g-tls-error-quark";
constexpr std::string_view kWebkitNetworkDomain = "WebKitNetworkError";
constexpr std::string_view kWebkitPolicyDomain = "WebKitPolicyError";
constexpr std::string_view kWebkitPluginDomain = "WebKitPluginError";
constexpr std::string_view kWebkitDownloadDomain = "WebKitDownloadError";

constexpr int kIoCancelled = 19;
constexpr int kIoTimedOut = 24;
constexpr int kIoHostNotFound = 28;
constexpr int kIoNetworkUnreachable = 38;
constexpr int kIoConnectionRefused = 39;
constexpr int kWebkitNetworkCancelled = 302;
constexpr int kWebkitPolicyInterrupted = 102;  // the response became a download, or was ignored
constexpr int kWebkitPluginWillHandleLoad = 204;

struct Wording {
  std::string_view heading;
  std::string_view advice;
};

// The switch has no default, so a compiler can warn when a new reason lacks a case. Other leaves
// the switch for the general wording at the end.
Wording wording(LoadFailureReason reason) {
  switch (reason) {
    case LoadFailureReason::NoNetwork:
      return {"No network connection",
              "This computer is not connected to a network. Check the network connection; the "
              "page loads again by itself once the network is back."};
    case LoadFailureReason::NameNotResolved:
      return {"The server could not be found",
              "The server's name could not be looked up. Check the address and the network "
              "connection, then retry."};
    case LoadFailureReason::ConnectionRefused:
      return {"The server refused the connection",
              "The server did not accept the connection. It may be down or restarting; retry in "
              "a moment."};
    case LoadFailureReason::TlsError:
      return {"The connection is not secure",
              "The server's certificate could not be verified, so the connection would not be "
              "private. The page is not shown."};
    case LoadFailureReason::Timeout:
      return {"The server took too long to answer",
              "The server did not answer in time. It may be busy; retry in a moment."};
    case LoadFailureReason::Other:
      break;
  }
  return {"The page could not be loaded", "Something went wrong while loading the page."};
}

}  // namespace

// The first matching test wins. A resolver error gives NameNotResolved with a network and
// NoNetwork without one; code 24 of g-io-error-quark gives Timeout or NoNetwork in the same way.
// An error that no test names ends as Other.
std::optional<LoadFailureReason> classify_load_failure(const LoadError& error,
                                                       bool network_available) {
  const auto& [domain, code] = error;
  if ((domain == kWebkitNetworkDomain && code == kWebkitNetworkCancelled) ||
      (domain == kWebkitPolicyDomain && code == kWebkitPolicyInterrupted) ||
      (domain == kWebkitPluginDomain && code == kWebkitPluginWillHandleLoad) ||
      (domain == kIoDomain && code == kIoCancelled) || domain == kWebkitDownloadDomain) {
    return std::nullopt;
  }
  // Tested before the network state, so a certificate failure keeps its own wording even when the
  // system reports no network.
  if (domain == kTlsDomain) return LoadFailureReason::TlsError;
  // Loopback answers without a network, so a refusal is a refusal either way.
  if (domain == kIoDomain && code == kIoConnectionRefused) {
    return LoadFailureReason::ConnectionRefused;
  }
  const bool lookup_failed =
      domain == kResolverDomain || (domain == kIoDomain && code == kIoHostNotFound);
  const bool timed_out = domain == kIoDomain && code == kIoTimedOut;
  const bool unreachable = domain == kIoDomain && code == kIoNetworkUnreachable;
  // An unreachable network counts as no network whatever the system says; a failed lookup or a
  // timeout does so only when the system reports none.
  if (unreachable || (!network_available && (lookup_failed || timed_out))) {
    return LoadFailureReason::NoNetwork;
  }
  if (lookup_failed) return LoadFailureReason::NameNotResolved;
  if (timed_out) return LoadFailureReason::Timeout;
  return LoadFailureReason::Other;
}

std::string_view reason_words(LoadFailureReason reason) {
  switch (reason) {
    case LoadFailureReason::NoNetwork:
      return "no network";
    case LoadFailureReason::NameNotResolved:
      return "name not resolved";
    case LoadFailureReason::ConnectionRefused:
      return "connection refused";
    case LoadFailureReason::TlsError:
      return "TLS error";
    case LoadFailureReason::Timeout:
      return "timeout";
    case LoadFailureReason::Other:
      break;
  }
  return "load failed";
}

bool error_page_allowed_for(std::string_view address, std::string_view local_origin) {
  const auto parts = access::split_url(address);
  // An address that cannot be split has no origin to compare, so it gets no page.
  if (!parts) return false;
  if (access::equals_ignore_ascii_case(parts->scheme, "ipc")) return false;
  access::LocalOriginForm form;
  if (const auto sep = local_origin.find("://"); sep != std::string_view::npos) {
    form.scheme = std::string(local_origin.substr(0, sep));
    form.host = std::string(local_origin.substr(sep + 3));
  }
  return !access::is_local_origin(address, form);
}

// Goes byte by byte, so UTF-8 sequences pass through unchanged. An ampersand that already begins
// an entity is escaped again, so a value must pass through here only once.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string render_load_error_page(const LoadErrorPage& page) {
  const Wording words = wording(page.reason);
  // Names must match exactly: a placeholder with spaces inside its braces is unknown and throws,
  // so a mistake in the template shows as soon as the page is rendered.
  const auto value = [&](std::string_view name) -> std::string {
    // Inserted as it is, because escaping would change quotes and '>' inside the CSS.
    if (name == "style") return std::string(failure_page_style);
    if (name == "product") return escape_html(page.product_name);
    if (name == "heading") return escape_html(words.heading);
    if (name == "address") return escape_html(page.address);
    if (name == "reason") return escape_html(reason_words(page.reason));
    if (name == "advice") return escape_html(words.advice);
    if (name == "detail") return escape_html(page.detail);
    throw std::logic_error("load error page: unknown placeholder " + std::string(name));
  };
  // One pass: inserted text is never searched for placeholders.
  const std::string_view tpl = load_error_page_template;
  std::string out;
  out.reserve(tpl.size() + page.address.size() * 2 + page.detail.size() * 2 + 512);
  std::size_t at = 0;
  // With the template "a{{reason}}b", open is 1 and close is 9, so the name is the 6 characters
  // from 3, and at moves on to 11, where the "b" is left for the final append.
  while (at < tpl.size()) {
    const auto open = tpl.find("{{", at);
    if (open == std::string_view::npos) break;
    const auto close = tpl.find("}}", open + 2);
    // An opening without a close ends the search; the rest, braces included, is copied below as
    // plain text.
    if (close == std::string_view::npos) break;
    out.append(tpl, at, open - at);
    out += value(tpl.substr(open + 2, close - open - 2));
    at = close + 2;
  }
  out.append(tpl, at);
  return out;
}

// If the network is already gone when the page appears, the next report that it is available
// starts the retry. Otherwise it must first be reported gone.
void ReconnectRetry::shown(bool network_available) {
  showing_ = true;
  seen_offline_ = !network_available;
}

void ReconnectRetry::left() {
  showing_ = false;
  seen_offline_ = false;
}

// After shown(true), the reports true, false, true are answered false, false, true. A further true
// is answered false until shown is called again.
bool ReconnectRetry::network_changed(bool available) {
  if (!showing_) return false;
  if (!available) {
    seen_offline_ = true;
    return false;
  }
  if (!seen_offline_) return false;
  // Spent: a retry that fails shows the page again, which waits for the next return.
  left();
  return true;
}

}  // namespace tessary::host
