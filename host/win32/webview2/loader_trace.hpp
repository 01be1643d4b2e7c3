// The loader's trace event for a web view environment that could not be created. Nothing reaches
// the user: the event is seen only by a trace session that enables the provider.
#pragma once

#include <windows.h>

namespace tessary::host::win32 {

void trace_environment_error(HRESULT result, bool found_client_dll, bool found_installed_runtime);

}  // namespace tessary::host::win32
