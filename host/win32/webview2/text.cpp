/*
 * Both conversions use two passes of the Win32 call: the first has no output buffer and only
 * measures, a string of that length is made, and the second fills it. An empty result can mean
 * empty input, input longer than an int can count, or a failed measurement. system_message
 * finishes through narrow, so its text is UTF-8 as well.
 */
#include "host/win32/webview2/text.hpp"

#include <windows.h>

#include <limits>

namespace tessary::host::win32 {

std::wstring widen(std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string narrow_text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow_text.data(), length, nullptr, nullptr);
  return narrow_text;
}

std::string system_message(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
  // The system allocated this buffer, so LocalFree returns it, after the text has been copied out.
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  if (text.empty()) {
    // "0x", eight digits and the terminator take 11 of the 16 chars; code 5 gives 0x00000005.
    char hex[16];
    wsprintfA(hex, "0x%08lX", code);
    return std::string("unknown error ") + hex;
  }
  return narrow(text);
}

}  // namespace tessary::host::win32
