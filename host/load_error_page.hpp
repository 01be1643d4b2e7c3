// The shell's own page for a top-level load that failed: whether it is shown, what it says, and
// when the shell retries the load by itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::host {

enum class LoadFailureReason {
  NoNetwork,
  NameNotResolved,
  ConnectionRefused,
  TlsError,
  Timeout,
  Other
};

// A failed load as the engine reports it: the error domain's name (a GLib quark's string, such as
// "g-io-error-quark" or "WebKitNetworkError") and the code within that domain.
struct LoadError {
  std::string_view domain;
  int code = 0;
};

// The reason to show for a failed load, or nothing when the failure is not one to show: a
// cancelled load, a load that became a download, media handed to a plug-in. `network_available`
// is the system's view of the network; without one, failures that a network would have avoided
// are reported as no network.
std::optional<LoadFailureReason> classify_load_failure(const LoadError& error,
                                                       bool network_available);

// The reason in plain words ("connection refused").
std::string_view reason_words(LoadFailureReason reason);

// Whether the page may stand in for `address`: it is shown as that address's document, so it
// takes that address's origin. Never for the shell's local origin (`local_origin` is the
// platform's form, "shell://localhost" on Linux) or its ipc scheme, whose pages have grants.
bool error_page_allowed_for(std::string_view address, std::string_view local_origin);

struct LoadErrorPage {
  std::string product_name;
  std::string address;
  LoadFailureReason reason = LoadFailureReason::Other;
  std::string detail;  // the engine's own error text
};

// The page's HTML, from the template host/load_error_page.html; every value is escaped.
std::string render_load_error_page(const LoadErrorPage& page);

// Text escaped for HTML content and quoted attribute values.
std::string escape_html(std::string_view text);

// The automatic retry: while the page is shown, the first time the network comes back (the
// system reported it gone, then available) the load is retried. Once per page shown, so a network
// that keeps changing cannot keep reloading.
class ReconnectRetry {
 public:
  // The page is now shown; `network_available` is the system's view at that moment.
  void shown(bool network_available);
  // Something else is loading in the view.
  void left();
  // The system's view changed. True when the load is to be retried now.
  bool network_changed(bool available);
  bool showing() const { return showing_; }

 private:
  bool showing_ = false;
  bool seen_offline_ = false;
};

}  // namespace tessary::host
