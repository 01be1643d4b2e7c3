// UTF-8 (the shell's text) to UTF-16 (the system's) and back.
#pragma once

#include <string>
#include <string_view>

namespace tessary::host::win32 {

// Invalid input becomes U+FFFD in either direction.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);
// The system's message text for an error or result code, without the trailing line break.
std::string system_message(unsigned long code);

}  // namespace tessary::host::win32
