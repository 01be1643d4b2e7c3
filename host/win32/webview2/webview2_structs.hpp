// The plain structs the WebView2 interfaces take by value or fill in. The SDK's facts that
// webview2_abi.hpp is generated from describe interfaces and enums, not these, so they are
// written here from the documented API.
#pragma once

#include "host/win32/webview2/com_types.hpp"

namespace tessary::host::wv2 {

struct COREWEBVIEW2_COLOR {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};
static_assert(sizeof(COREWEBVIEW2_COLOR) == 4);

struct COREWEBVIEW2_PHYSICAL_KEY_STATUS {
  UINT32 RepeatCount;
  UINT32 ScanCode;
  BOOL IsExtendedKey;
  BOOL IsMenuKeyDown;
  BOOL WasKeyDown;
  BOOL IsKeyReleased;
};
static_assert(sizeof(COREWEBVIEW2_PHYSICAL_KEY_STATUS) == 24);

}  // namespace tessary::host::wv2
