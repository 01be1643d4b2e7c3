/*
 * Decides whether a page URL counts as local by splitting it and trying three tests in turn: the
 * local origin, the base URL, then the registered custom schemes. The constructor parses the
 * configured base once and throws if it is unusable, so a query only has to split the page URL and
 * compare strings.
 */
#include "access/origin.hpp"

#include <stdexcept>

namespace tessary::access {
namespace {

constexpr std::string_view localhost_suffix = ".localhost";

bool ends_with_ignore_ascii_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equals_ignore_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

// http_form_ reads the member form_, not the moved-from parameter, which works because form_ is
// declared before it in the class.
OriginClassifier::OriginClassifier(LocalOriginForm form)
    : form_(std::move(form)), http_form_(equals_ignore_ascii_case(form_.scheme, "http")) {
  if (!form_.base_url.empty()) {
    const auto base = split_url(form_.base_url);
    if (!base || !base->has_authority) {
      throw std::invalid_argument("base URL is not an absolute URL with a host: " + form_.base_url);
    }
    base_scheme_ = base->scheme;
    base_host_ = base->host;
    base_port_ = base->port;
  } else {
    // Without a configured URL the base is the local origin itself (the http variant).
    base_scheme_ = form_.scheme;
    base_host_ = form_.host;
  }
}

bool OriginClassifier::is_local(std::string_view page_url) const {
  const auto page = split_url(page_url);
  return page && is_local(*page);
}

bool OriginClassifier::is_local(const UrlParts& page) const {
  if (!page.has_authority) return false;
  // The scheme a local page of this kind would have.
  const std::string_view local_scheme = http_form_ && equals_ignore_ascii_case(page.scheme, "https")
                                            ? std::string_view("https")
                                            : form_.scheme;
  const bool scheme_is_local = equals_ignore_ascii_case(page.scheme, local_scheme);
  if (scheme_is_local && equals_ignore_ascii_case(page.host, form_.host)) return true;

  if (equals_ignore_ascii_case(page.scheme, base_scheme_) &&
      equals_ignore_ascii_case(page.host, base_host_) && page.port == base_port_) {
    return true;
  }

  if (form_.custom_schemes.empty()) return false;
  if (http_form_) {
    if (!scheme_is_local || !ends_with_ignore_ascii_case(page.host, localhost_suffix)) {
      return false;
    }
    // Cutting the 10 characters of the suffix turns tile.localhost into tile. The whole remainder
    // must equal a registered name, so a.tile.localhost leaves a.tile and does not match tile.
    const std::string_view name = page.host.substr(0, page.host.size() - localhost_suffix.size());
    for (const auto& scheme : form_.custom_schemes) {
      if (equals_ignore_ascii_case(name, scheme)) return true;
    }
    return false;
  }
  if (!equals_ignore_ascii_case(page.host, form_.host)) return false;
  for (const auto& scheme : form_.custom_schemes) {
    if (equals_ignore_ascii_case(page.scheme, scheme)) return true;
  }
  return false;
}

bool is_local_origin(std::string_view page_url, const LocalOriginForm& form) {
  // Parses form.base_url again on each call and throws as the constructor does; repeated checks
  // are cheaper on one OriginClassifier.
  return OriginClassifier(form).is_local(page_url);
}

}  // namespace tessary::access
