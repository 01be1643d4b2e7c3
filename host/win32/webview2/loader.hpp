// The program's own WebView2 loader: finds the runtime with the portable search over the real
// registry, environment and file system, and creates environments through the runtime's client
// library. Replaces the vendor's loader library, which has no SDK here.
#pragma once

#include <optional>
#include <string>

#include "host/win32/policy/runtime_search.hpp"
#include "host/win32/webview2/com_ptr.hpp"

namespace tessary::host::win32 {

class WindowsLoaderSystem final : public LoaderSystem {
 public:
  std::optional<std::string> environment(std::string_view name) const override;
  bool registry_key_exists(RegistryRoot root, std::string_view key) const override;
  std::optional<std::string> registry_value(RegistryRoot root, std::string_view key,
                                            std::string_view name, bool wow64_32) const override;
  bool file_openable(std::string_view path) const override;
  std::optional<std::string> file_product_version(std::string_view path) const override;
  bool has_package_dependencies() const override;
  std::vector<InstalledPackage> installed_packages(std::string_view family) const override;
  std::optional<std::string> app_user_model_id() const override;
  std::string executable_file_name() const override;
  std::string executable_folder() const override;
  void debug_output(std::string_view line) const override;
};

// The available runtime's version text (GetAvailableCoreWebView2BrowserVersionString with no
// browser folder); nullopt when none is found.
std::optional<std::string> available_browser_version();

// CreateCoreWebView2EnvironmentWithOptions with no browser folder. The handler receives the
// environment or a failing result on this thread while it pumps messages; a failing return
// means the handler will not be called.
HRESULT create_environment(
    const std::wstring& user_data_folder, wv2::ICoreWebView2EnvironmentOptions* options,
    ComPtr<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler);

}  // namespace tessary::host::win32
