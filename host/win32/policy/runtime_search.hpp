// Where the web view runtime is found: the loader's settings (environment first, then group
// policy), the channel search over the registry, the version floor and the client-library check.
// The machine's facts come in through LoaderSystem so the whole decision runs against fakes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::host {

enum class RegistryRoot { CurrentUser, LocalMachine };

struct InstalledPackage {
  std::string full_name;  // Name_Version_Architecture_ResourceId_PublisherId
  std::string folder;     // the package's install folder
};

class LoaderSystem {
 public:
  virtual ~LoaderSystem() = default;
  // A process environment variable; nullopt when it is not set.
  virtual std::optional<std::string> environment(std::string_view name) const = 0;
  virtual bool registry_key_exists(RegistryRoot root, std::string_view key) const = 0;
  // A registry value as text (a DWORD as its decimal digits). `wow64_32` reads the 32-bit view.
  virtual std::optional<std::string> registry_value(RegistryRoot root, std::string_view key,
                                                    std::string_view name, bool wow64_32) const = 0;
  // True when the file exists and can be opened for reading.
  virtual bool file_openable(std::string_view path) const = 0;
  // The product version from a file's version resource.
  virtual std::optional<std::string> file_product_version(std::string_view path) const = 0;
  // Packaged runtimes: whether the system offers package dependencies at all, and the packages of
  // a family installed for this user.
  virtual bool has_package_dependencies() const = 0;
  virtual std::vector<InstalledPackage> installed_packages(std::string_view family) const = 0;
  virtual std::optional<std::string> app_user_model_id() const = 0;
  virtual std::string executable_file_name() const = 0;  // "tessary.exe"
  virtual std::string executable_folder() const = 0;     // no trailing separator
  virtual void debug_output(std::string_view line) const = 0;
};

// A four-part dotted version ("143.0.3650.58").
struct RuntimeVersion {
  std::array<std::uint32_t, 4> parts{};
  static std::optional<RuntimeVersion> parse(std::string_view text);
  std::string text() const;
  auto operator<=>(const RuntimeVersion&) const = default;
};

inline constexpr RuntimeVersion kMinimumRuntimeVersion{{86, 0, 616, 0}};
inline constexpr std::string_view kClientLibrary = "EBWebView\\x64\\EmbeddedBrowserWebView.dll";

enum class Channel { Stable = 0, Beta = 1, Dev = 2, Canary = 3, Internal = 4 };

struct ChannelInfo {
  Channel channel;
  std::string_view product_id;  // EdgeUpdate product GUID, braces included
  std::string_view package_family;
  std::string_view suffix;  // appended to the version text for non-stable channels
};
const std::array<ChannelInfo, 5>& channel_table();

// The loader settings, each read from its environment variable or else from group policy.
struct LoaderSettings {
  std::optional<std::string> browser_folder;
  std::optional<std::string> user_data_folder;
  std::optional<std::string> release_channels;
  std::optional<std::string> channel_search_kind;  // or the older channel preference
  bool use_edge_view = false;
};
LoaderSettings read_loader_settings(const LoaderSystem& system);

// Channels to search, in search order.
std::vector<Channel> channel_search_order(const LoaderSettings& settings);

enum class RuntimeKind { Installed = 0, FixedFolder = 1 };

struct RuntimeLocation {
  RuntimeKind kind = RuntimeKind::Installed;
  std::string folder;      // the runtime's version folder
  std::string client_dll;  // folder + "\" + kClientLibrary
  RuntimeVersion version;
  Channel channel = Channel::Stable;
  std::optional<std::string> user_data_folder;  // the loader's override, when set

  // What the version query reports: the version, with " beta" etc. for non-stable channels.
  std::string version_text() const;
};

// The version and architecture fields of a package full name
// ("Microsoft.WebView2Runtime.Stable_143.0.3650.58_x64__8wekyb3d8bbwe").
std::optional<RuntimeVersion> package_version(std::string_view full_name);
std::string_view package_architecture(std::string_view full_name);

// One search, as the loader makes it.
std::optional<RuntimeLocation> find_runtime_once(const LoaderSystem& system);
// The search with the loader's second attempt after a failed first one.
std::optional<RuntimeLocation> find_runtime(const LoaderSystem& system);

// Joins Windows path parts with one backslash; an absolute `path` ("C:\..", "\\server..", "\x")
// is returned unchanged.
std::string resolve_windows_path(std::string_view base, std::string_view path);

}  // namespace tessary::host
