/*
 * Picks the content type of an asset from its bytes and its path. choose_content_type tries
 * sniff_content_type first, which compares known leading bytes and then looks for an HTML tag;
 * when nothing matches, content_type_for_path decides by extension. Paths ending in .svg skip the
 * sniffing. The returned views refer to string literals, so they outlive the arguments.
 */
#include "context/content_type.hpp"

#include <array>
#include <cstring>

namespace tessary {
namespace {

// The length is tested first, so memcmp does not read past the end of short input.
bool starts_with(const Bytes& bytes, std::size_t at, std::string_view magic) {
  return bytes.size() >= at + magic.size() &&
         std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

char upper(std::uint8_t c) {
  return static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
}

// Skips leading whitespace, then compares tags without regard to ASCII case. The tags in the table
// must be written in upper case, because only the input is converted.
bool is_html(const Bytes& bytes) {
  static constexpr std::array<std::string_view, 17> kTags = {"<!DOCTYPE HTML",
                                                             "<HTML",
                                                             "<HEAD",
                                                             "<SCRIPT",
                                                             "<IFRAME",
                                                             "<H1",
                                                             "<DIV",
                                                             "<FONT",
                                                             "<TABLE",
                                                             "<A",
                                                             "<STYLE",
                                                             "<TITLE",
                                                             "<B",
                                                             "<BODY",
                                                             "<BR",
                                                             "<P",
                                                             "<!--"};
  std::size_t at = 0;
  while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' ||
                               bytes[at] == '\f' || bytes[at] == '\r')) {
    ++at;
  }
  for (std::string_view tag : kTags) {
    // One byte beyond the tag is required, since the byte after it is read below.
    if (bytes.size() < at + tag.size() + 1) continue;
    bool same = true;
    for (std::size_t i = 0; i < tag.size() && same; ++i) same = upper(bytes[at + i]) == tag[i];
    const std::uint8_t next = bytes[at + tag.size()];
    // The terminator keeps short tags from matching longer names: "<a>" and "<A href" match "<A",
    // but "<article>" does not.
    if (same && (next == ' ' || next == '>')) return true;
  }
  return false;
}

struct Signature {
  // Where the magic starts; "ftyp" sits at 4, after four bytes that are not compared.
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
};

}  // namespace

std::optional<std::string_view> sniff_content_type(const Bytes& bytes) {
  using namespace std::string_view_literals;
  // The sv suffix keeps embedded zero bytes, which a conversion from a plain character pointer
  // would stop at. The wasm magic is split into two literals because the "a" of "asm" would
  // otherwise be read as part of the hex escape. The array size must follow the number of entries.
  static constexpr std::array<Signature, 19> kSignatures = {{
      {0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
      {0, "\xff\xd8\xff"sv, "image/jpeg"},
      {0, "GIF87a"sv, "image/gif"},
      {0, "GIF89a"sv, "image/gif"},
      {0, "BM"sv, "image/bmp"},
      {0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
      {0, "%PDF-"sv, "application/pdf"},
      {0, "wOFF"sv, "font/woff"},
      {0, "wOF2"sv, "font/woff2"},
      {0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
      {0, "OTTO"sv, "font/otf"},
      {0, "PK\x03\x04"sv, "application/zip"},
      {0, "\x1f\x8b"sv, "application/gzip"},
      {0,
       "\x00"
       "asm"sv,
       "application/wasm"},
      {4, "ftyp"sv, "video/mp4"},
      {0, "\x1a\x45\xdf\xa3"sv, "video/webm"},
      {0, "ID3"sv, "audio/mpeg"},
      {0, "OggS"sv, "audio/ogg"},
      {0, "<?xml "sv, "text/xml"},
  }};
  // RIFF is a container shared by several formats, so the form name at offset 8 decides; bytes 4
  // to 7 are skipped.
  if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) return "image/webp";
  if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WAVE")) return "audio/x-wav";
  // The first match wins, so an entry whose magic begins with another's must stand before it.
  for (const Signature& s : kSignatures) {
    if (starts_with(bytes, s.offset, s.magic)) return s.type;
  }
  // Tried after the signatures, so a document that opens with "<?xml " is reported as text/xml
  // even if HTML follows.
  if (is_html(bytes)) return "text/html";
  return std::nullopt;
}

std::string_view content_type_for_path(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // Without a dot the whole path serves as the extension. The comparison below is case-sensitive:
  // "app.css" gives text/css, while "app.CSS" falls through to the default.
  const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Entry {
    std::string_view ext, type;
  };
  static constexpr std::array<Entry, 16> kTable = {{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const Entry& e : kTable) {
    if (e.ext == ext) return e.type;
  }
  // Unknown extensions count as HTML, so a path such as "settings" is served as a page unless its
  // bytes say otherwise.
  return "text/html";
}

std::string_view choose_content_type(std::string_view path, const Bytes& bytes) {
  // An SVG that opens with an XML declaration would be sniffed as text/xml, so its extension
  // decides instead. The size test keeps the subtraction from wrapping on paths shorter than four
  // characters.
  const bool svg = path.size() >= 4 && path.substr(path.size() - 4) == ".svg";
  if (!svg) {
    if (auto sniffed = sniff_content_type(bytes); sniffed && *sniffed != "text/plain") {
      return *sniffed;
    }
  }
  return content_type_for_path(path);
}

}  // namespace tessary
