// Content types of local assets: by file signature first, then by the path's extension.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace tessary {

// The type recognised from the leading bytes, or nothing.
std::optional<std::string_view> sniff_content_type(const Bytes& bytes);

// The type for the last "."-separated part of `path`; "text/html" for anything unknown.
std::string_view content_type_for_path(std::string_view path);

// Signature first (unless the path ends with ".svg"; a signature of "text/plain" does not
// count), then the extension.
std::string_view choose_content_type(std::string_view path, const Bytes& bytes);

}  // namespace tessary
