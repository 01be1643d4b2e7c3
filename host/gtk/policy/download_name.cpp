/*
 * Turns a suggested download name into a plain one, then finds a path for it that the caller's
 * `exists` reports as free.
 */
#include "host/gtk/policy/download_name.hpp"

#include <stdexcept>

namespace tessary::host {

std::string safe_download_name(std::string_view suggested) {
  // Either separator ends a component: a name from a Windows server must not smuggle a path.
  const auto cut = suggested.find_last_of("/\\");
  if (cut != std::string_view::npos) suggested.remove_prefix(cut + 1);
  std::string name;
  name.reserve(suggested.size());
  for (char c : suggested) {
    // Where char is signed, the bytes of non-ASCII UTF-8 text are negative and would be dropped as
    // control characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) continue;
    name.push_back(c);
  }
  // Trailing spaces and dots make names that file managers show confusingly.
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(name.begin());
  if (name.empty() || name.find_first_not_of('.') == std::string::npos) return "download";
  if (name.size() > 255) {
    // An extension of up to 16 bytes, dot included, survives the cut: a 300-byte name ending in
    // .pdf becomes its first 251 bytes plus .pdf.
    const auto dot = name.rfind('.');
    const std::string ext =
        (dot != std::string::npos && name.size() - dot <= 16) ? name.substr(dot) : "";
    name = name.substr(0, 255 - ext.size()) + ext;
  }
  return name;
}

std::filesystem::path unique_download_path(
    const std::filesystem::path& folder, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists) {
  std::filesystem::path candidate = folder / name;
  if (!exists(candidate)) return candidate;
  const auto dot = name.rfind('.');
  // A leading dot starts no extension: `.profile` becomes `.profile (1)`, while `a.tar.gz` becomes
  // `a.tar (1).gz`.
  const bool has_ext = dot != std::string::npos && dot > 0;
  const std::string stem = has_ext ? name.substr(0, dot) : name;
  const std::string ext = has_ext ? name.substr(dot) : "";
  for (unsigned n = 1; n < 10000; ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!exists(candidate)) return candidate;
  }
  throw std::runtime_error("no free name for download " + name);
}

}  // namespace tessary::host
