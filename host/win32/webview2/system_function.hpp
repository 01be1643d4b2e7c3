// A function the running system may not have, looked up by name (or ordinal) at run time, so the
// program still starts on a system without it.
#pragma once

#include <windows.h>

namespace tessary::host::win32 {

// The system module, loaded from the system folder if it is not loaded yet; null without it.
inline HMODULE system_module(const wchar_t* module) {
  HMODULE handle = GetModuleHandleW(module);
  if (!handle) handle = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return handle;
}

template <typename F>
F system_function(const wchar_t* module, const char* name) {
  HMODULE handle = system_module(module);
  if (!handle) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

}  // namespace tessary::host::win32
