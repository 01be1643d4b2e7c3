// The check of each step that builds a web view: a failed runtime call ends the creation with the
// runtime's error.
#pragma once

#include "host/win32/webview/webview.hpp"

namespace tessary::host::win32 {

inline void check(HRESULT result) {
  if (FAILED(result)) throw webview_creation_error(result);
}

}  // namespace tessary::host::win32
