// Classification of a calling page's origin as the shell's local origin or a remote one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "access/url_parts.hpp"

namespace tessary::access {

// The platform's form of the local origin, given by the host: "http://shell.localhost" on
// Windows and the pipe host, "shell://localhost" on Linux.
struct LocalOriginForm {
  std::string scheme = "http";  // the https variant is derived when scheme is http
  std::string host = "shell.localhost";
  std::vector<std::string> custom_schemes;  // registered custom URI schemes; none here
  // The configured frontend location when it is a URL; empty when the frontend is a folder, in
  // which case the local origin itself is the base.
  std::string base_url;
};

// Decides Local or Remote for page URLs:
//  1. Local when the page's host is the local host and its scheme is the local scheme. With the
//     http form, a page whose own scheme is https is compared with the https variant. The port is
//     not compared.
//  2. Local when the page shares scheme, host and port with the base URL.
//  3. Local for a registered custom scheme: with the http form, a page at
//     <scheme>://<name>.localhost for a registered name; with any other form, a page at
//     <name>://<local host>.
//  Everything else, including text that is not an absolute URL, is Remote.
// Schemes and hosts compare ASCII case-insensitively, as URLs do.
class OriginClassifier {
 public:
  explicit OriginClassifier(LocalOriginForm form);
  bool is_local(std::string_view page_url) const;
  bool is_local(const UrlParts& page) const;
  const LocalOriginForm& form() const { return form_; }

 private:
  LocalOriginForm form_;
  bool http_form_;
  // The base URL's scheme, host and port (copied, so they outlive the form's text moves).
  std::string base_scheme_;
  std::string base_host_;
  std::string base_port_;
};

bool is_local_origin(std::string_view page_url, const LocalOriginForm& form = {});

}  // namespace tessary::access
