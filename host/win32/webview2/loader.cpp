/*
 * Answers the runtime search's questions from the real system, then creates environments through
 * the client library that search selects. Names, keys and paths arrive as narrow strings, are
 * widened for the Windows calls, and results are narrowed on the way back. create_environment
 * loads the library and puts everything an attempt needs into one shared CreationCall.
 * start_creation hands the runtime a completion handler that keeps this state alive, and a
 * completion either starts the second attempt or passes through deliver to the caller's handler.
 */
#include "host/win32/webview2/loader.hpp"

#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/win32/webview2/loader_trace.hpp"
#include "host/win32/webview2/system_function.hpp"
#include "host/win32/webview2/text.hpp"

namespace tessary::host::win32 {

namespace {

HKEY root_key(RegistryRoot root) {
  return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// Full path of the running program, or empty on failure. A truncated result fills the buffer and
// returns its full size, so only a smaller length is complete; otherwise the buffer doubles (260,
// 520, 1040 characters) and the call is repeated.
std::wstring module_path() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

using CreateInternal = HRESULT(STDMETHODCALLTYPE*)(
    bool, int, PCWSTR, IUnknown*, wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

}  // namespace

std::optional<std::string> WindowsLoaderSystem::environment(std::string_view name) const {
  const std::wstring wide = widen(name);
  // Cleared first, so that an ERROR_ENVVAR_NOT_FOUND left by an earlier call cannot make a
  // variable that is set but empty look unset.
  SetLastError(ERROR_SUCCESS);
  const DWORD needed = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (needed == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), needed);
  // The first call counts the terminator, the second does not: for "abc" needed is 4 and length is
  // 3. A length of 4 or more means the variable grew between the calls and the buffer was not
  // filled, so the answer is empty.
  value.resize(length < needed ? length : 0);
  return narrow(value);
}

bool WindowsLoaderSystem::registry_key_exists(RegistryRoot root, std::string_view key) const {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root_key(root), widen(key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(opened);
  return true;
}

// Strings come back as stored, with no expansion of REG_EXPAND_SZ, and a REG_DWORD as decimal
// text. A missing key or value, another type, or more than 64 KiB of data gives nullopt.
// `wow64_32` selects the 32-bit registry view.
std::optional<std::string> WindowsLoaderSystem::registry_value(RegistryRoot root,
                                                               std::string_view key,
                                                               std::string_view name,
                                                               bool wow64_32) const {
  HKEY opened = nullptr;
  const REGSAM access = KEY_QUERY_VALUE | (wow64_32 ? KEY_WOW64_32KEY : 0);
  if (RegOpenKeyExW(root_key(root), widen(key).c_str(), 0, access, &opened) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const std::wstring value_name = widen(name);
  DWORD type = 0;
  DWORD size = 0;
  std::optional<std::string> result;
  if (RegQueryValueExW(opened, value_name.c_str(), nullptr, &type, nullptr, &size) ==
          ERROR_SUCCESS &&
      size <= 64 * 1024) {
    std::vector<BYTE> data(size + sizeof(wchar_t));
    if (RegQueryValueExW(opened, value_name.c_str(), nullptr, &type, data.data(), &size) ==
        ERROR_SUCCESS) {
      if ((type == REG_SZ || type == REG_EXPAND_SZ)) {
        // Registry strings may be stored with or without a terminator, so the length comes from
        // the byte size and trailing zeros are dropped: "1.2" stored with its terminator is 8
        // bytes, 4 units, and ends as 3 characters.
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        result = narrow(text);
      } else if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        result = std::to_string(number);
      }
    }
  }
  RegCloseKey(opened);
  return result;
}

bool WindowsLoaderSystem::file_openable(std::string_view path) const {
  // Sharing everything lets the open succeed while other processes use the file, even one loaded
  // as a library. A file that exists but may not be read counts as not openable.
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

std::optional<std::string> WindowsLoaderSystem::file_product_version(std::string_view path) const {
  const std::wstring wide = widen(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(wide.c_str(), 0, size, data.data())) return std::nullopt;
  // Points into `data`, so it is valid only while that buffer lives.
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  // Each 32-bit half packs two 16-bit parts: an MS value of 0x00780001 gives "120.1" and an LS
  // value of 0x08B90003 gives "2233.3".
  return std::to_string(HIWORD(info->dwProductVersionMS)) + "." +
         std::to_string(LOWORD(info->dwProductVersionMS)) + "." +
         std::to_string(HIWORD(info->dwProductVersionLS)) + "." +
         std::to_string(LOWORD(info->dwProductVersionLS));
}

// Package dependencies (Windows 11) let an unpackaged program use a packaged runtime. Looked up
// at run time: the program still starts on a system without them.
bool WindowsLoaderSystem::has_package_dependencies() const {
  // Only the presence of the export matters here; it is not called, so no function type is needed.
  return system_function<void*>(L"kernelbase.dll", "TryCreatePackageDependency") != nullptr;
}

std::vector<InstalledPackage> WindowsLoaderSystem::installed_packages(
    std::string_view family) const {
  using GetPackages = LONG(WINAPI*)(PCWSTR, UINT32*, PWSTR*, UINT32*, WCHAR*);
  using GetPath = LONG(WINAPI*)(PCWSTR, UINT32*, PWSTR);
  static const auto get_packages =
      system_function<GetPackages>(L"kernel32.dll", "GetPackagesByPackageFamily");
  static const auto get_path =
      system_function<GetPath>(L"kernel32.dll", "GetPackagePathByFullName");
  std::vector<InstalledPackage> found;
  if (!get_packages || !get_path) return found;
  const std::wstring wide_family = widen(family);
  UINT32 count = 0, length = 0;
  // With no buffers the call reports the sizes by failing with ERROR_INSUFFICIENT_BUFFER. Plain
  // success here means the family has no packages.
  if (get_packages(wide_family.c_str(), &count, nullptr, &length, nullptr) !=
          ERROR_INSUFFICIENT_BUFFER ||
      count == 0) {
    return found;
  }
  // The second call fills `names` with pointers into `buffer`, so both must live until the loop is
  // done.
  std::vector<PWSTR> names(count);
  std::vector<WCHAR> buffer(length);
  if (get_packages(wide_family.c_str(), &count, names.data(), &length, buffer.data()) !=
      ERROR_SUCCESS) {
    return found;
  }
  for (UINT32 i = 0; i < count && i < names.size(); ++i) {
    UINT32 path_length = 0;
    // A package whose path cannot be read is skipped, and the others are still returned.
    if (get_path(names[i], &path_length, nullptr) != ERROR_INSUFFICIENT_BUFFER) continue;
    std::wstring path(path_length, L'\0');
    if (get_path(names[i], &path_length, path.data()) != ERROR_SUCCESS) continue;
    while (!path.empty() && path.back() == L'\0') path.pop_back();
    found.push_back({narrow(names[i]), narrow(path)});
  }
  return found;
}

std::optional<std::string> WindowsLoaderSystem::app_user_model_id() const {
  using GetId = HRESULT(WINAPI*)(PWSTR*);
  // Finds shell32 only if the process has already loaded it; otherwise the answer is nullopt.
  HMODULE shell = GetModuleHandleW(L"shell32.dll");
  if (!shell) return std::nullopt;
  auto get = reinterpret_cast<GetId>(
      reinterpret_cast<void*>(GetProcAddress(shell, "GetCurrentProcessExplicitAppUserModelID")));
  PWSTR id = nullptr;
  if (!get || FAILED(get(&id)) || !id) return std::nullopt;
  std::string text = narrow(id);
  CoTaskMemFree(id);
  return text;
}

std::string WindowsLoaderSystem::executable_file_name() const {
  const std::wstring path = module_path();
  const auto cut = path.find_last_of(L"\\/");
  return narrow(cut == std::wstring::npos ? path : path.substr(cut + 1));
}

// The folder carries no trailing separator: "C:\app\a.exe" gives "C:\app". Empty when the path is
// unknown.
std::string WindowsLoaderSystem::executable_folder() const {
  const std::wstring path = module_path();
  const auto cut = path.find_last_of(L"\\/");
  return narrow(cut == std::wstring::npos ? std::wstring() : path.substr(0, cut));
}

void WindowsLoaderSystem::debug_output(std::string_view line) const {
  OutputDebugStringW((widen(line) + L"\n").c_str());
}

std::optional<std::string> available_browser_version() {
  WindowsLoaderSystem system;
  auto location = find_runtime(system);
  if (!location) return std::nullopt;
  return location->version_text();
}

namespace {

// State of one create_environment call, shared by both attempts. The runtime's handler owns it and
// it does not own that handler, so no reference cycle forms.
struct CreationCall {
  CreateInternal create = nullptr;
  int kind = 0;
  std::wstring folder;
  ComPtr<wv2::ICoreWebView2EnvironmentOptions> options;
  ComPtr<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler;
  bool retried = false;
};

// Last step of a creation: asks for the base environment interface and calls the caller's handler.
// A successful `result` needs a non-null `environment`. The reference in `base` ends with this
// call, so a handler that keeps the environment must add its own.
HRESULT deliver(CreationCall& call, HRESULT result, wv2::ICoreWebView2Environment* environment) {
  if (FAILED(result)) trace_environment_error(result, true, true);
  ComPtr<wv2::ICoreWebView2Environment> base;
  if (SUCCEEDED(result)) {
    void* raw = nullptr;
    if (SUCCEEDED(environment->QueryInterface(wv2::kIid<wv2::ICoreWebView2Environment>, &raw)) &&
        raw) {
      base = ComPtr<wv2::ICoreWebView2Environment>::adopt(
          static_cast<wv2::ICoreWebView2Environment*>(raw));
    } else {
      result = E_NOINTERFACE;
    }
  }
  return call.handler->Invoke(result, base.get());
}

// One creation attempt. A failed completion starts the loader's second attempt once.
HRESULT start_creation(const std::shared_ptr<CreationCall>& call) {
  auto handler = EnvironmentCompleted::make(
      [call](HRESULT result, wv2::ICoreWebView2Environment* environment) -> HRESULT {
        if (FAILED(result) && !call->retried) {
          // Set before the restart, because the new attempt's completion may already run inside
          // start_creation and must see it.
          call->retried = true;
          const HRESULT started = start_creation(call);
          // The caller's handler stays uncalled here; the second attempt's completion will answer
          // it.
          if (SUCCEEDED(started)) return S_OK;
          trace_environment_error(started, true, true);
          return call->handler->Invoke(started, nullptr);
        }
        // deliver dereferences the environment on success, so a success without one becomes a
        // failure first.
        if (SUCCEEDED(result) && !environment) result = E_POINTER;
        return deliver(*call, result, environment);
      });
  return call->create(true, call->kind, call->folder.empty() ? nullptr : call->folder.c_str(),
                      call->options.get(), handler.get());
}

}  // namespace

// The trace flags tell how far a failure got: false, false when no runtime was found; false, true
// when its library did not load or lacks the export; true, true once creation was called. An
// attempt that fails to start is returned at once, without the second attempt, which only a failed
// completion triggers.
HRESULT create_environment(
    const std::wstring& user_data_folder, wv2::ICoreWebView2EnvironmentOptions* options,
    ComPtr<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler) {
  WindowsLoaderSystem system;
  auto location = find_runtime(system);
  if (!location) {
    trace_environment_error(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), false, false);
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  // The client library stays loaded for the life of the process: environments and web views
  // created through it outlive this call.
  HMODULE library =
      LoadLibraryExW(widen(location->client_dll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library) {
    // Read at once, since the debug output and trace calls below may overwrite it.
    const DWORD error = GetLastError();
    system.debug_output("WebView2: Failed to find the WebView2 client dll at: " +
                        location->client_dll);
    trace_environment_error(HRESULT_FROM_WIN32(error), false, true);
    return HRESULT_FROM_WIN32(error);
  }
  auto create = reinterpret_cast<CreateInternal>(reinterpret_cast<void*>(
      GetProcAddress(library, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (!create) {
    const HRESULT missing = HRESULT_FROM_WIN32(GetLastError());
    trace_environment_error(missing, false, true);
    return missing;
  }

  auto call = std::make_shared<CreationCall>();
  call->create = create;
  call->kind = static_cast<int>(location->kind);
  // A folder named by the search wins over the caller's argument.
  call->folder = location->user_data_folder ? widen(*location->user_data_folder) : user_data_folder;
  if (options) {
    // `options` is borrowed and adopt takes over a reference, so one is added first; without it
    // the release would drop the caller's own.
    options->AddRef();
    call->options = ComPtr<wv2::ICoreWebView2EnvironmentOptions>::adopt(options);
  }
  call->handler = std::move(handler);
  const HRESULT started = start_creation(call);
  if (FAILED(started)) trace_environment_error(started, true, true);
  return started;
}

}  // namespace tessary::host::win32
