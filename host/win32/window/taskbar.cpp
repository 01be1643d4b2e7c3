#include "host/win32/window/taskbar.hpp"

#include <ole2.h>
#include <shobjidl.h>

#include "host/win32/webview2/com_ptr.hpp"

namespace tessary::host::win32 {
namespace {

// A fresh, initialised taskbar list. The object is cheap and these calls are rare; holding none
// also survives a restart of the system shell.
ComPtr<ITaskbarList3> taskbar_list() {
  ComPtr<ITaskbarList3> list;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              reinterpret_cast<void**>(list.put()))) ||
      !list || FAILED(list->HrInit())) {
    return {};
  }
  return list;
}

}  // namespace

bool set_taskbar_button(HWND window, bool shown) {
  auto list = taskbar_list();
  return list && SUCCEEDED(shown ? list->AddTab(window) : list->DeleteTab(window));
}

bool set_taskbar_progress(HWND window, const TaskbarProgress& progress) {
  auto list = taskbar_list();
  if (!list || FAILED(list->SetProgressState(window, static_cast<TBPFLAG>(progress.state)))) {
    return false;
  }
  return !progress.progress || SUCCEEDED(list->SetProgressValue(window, *progress.progress, 100));
}

bool set_taskbar_overlay(HWND window, HICON icon) {
  auto list = taskbar_list();
  return list && SUCCEEDED(list->SetOverlayIcon(window, icon, nullptr));
}

}  // namespace tessary::host::win32
