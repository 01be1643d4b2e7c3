/*
 * Replaces byte by byte, so "my app" becomes "my-app" and a two-byte UTF-8 character becomes "--".
 */
#include "host/win32/policy/taskbar_identity.hpp"

namespace tessary::host {

std::string app_user_model_id(std::string_view identifier) {
  std::string id;
  for (const char c : identifier.substr(0, kMaxAppUserModelIdLength)) {
    const auto byte = static_cast<unsigned char>(c);
    id += byte > 0x20 && byte < 0x7f ? c : '-';
  }
  return id;
}

}  // namespace tessary::host
