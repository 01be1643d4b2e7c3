/*
 * Finds the WebView2 client library to load and reports its folder, version, channel and
 * configured profile folder. find_runtime makes up to two full passes; each reads the settings
 * afresh, an environment variable ahead of group policy, then either checks the one configured
 * folder or walks the channels in search order. Within a channel the registered folders come
 * before the installed packages, and the first channel that yields a usable runtime ends the walk.
 * System access goes through LoaderSystem, which also receives a debug line for candidates skipped
 * on version or file checks.
 */
#include "host/win32/policy/runtime_search.hpp"

#include <algorithm>
#include <charconv>

namespace tessary::host {

namespace {

constexpr std::string_view kPolicyKey = "Software\\Policies\\Microsoft\\Edge\\WebView2";
constexpr std::string_view kClientStateKey = "Software\\Microsoft\\EdgeUpdate\\ClientState\\";
constexpr std::string_view kEdgeBrowserKey =
    "Software\\Microsoft\\EdgeUpdate\\Clients\\{56EB18F8-B008-4CBD-B6D2-8C97FE7E9062}";
constexpr std::array<RegistryRoot, 2> kMachineThenUser{RegistryRoot::LocalMachine,
                                                       RegistryRoot::CurrentUser};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Accepts only plain decimal digits that fill the whole text and fit 32 bits: "12" parses, while
// "", "+1", " 1", "1a" and "4294967296" give none. Callers trim first where blanks are allowed.
std::optional<std::uint32_t> parse_number(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Group policy: consulted only when the policy key exists under either root; the setting's
// subkey is read under HKLM, then HKCU, by the application's name, then the wildcard.
std::optional<std::string> policy_setting(const LoaderSystem& system, std::string_view setting,
                                          bool wildcard_allowed) {
  if (!system.registry_key_exists(RegistryRoot::CurrentUser, kPolicyKey) &&
      !system.registry_key_exists(RegistryRoot::LocalMachine, kPolicyKey)) {
    return std::nullopt;
  }
  const std::string key = std::string(kPolicyKey) + "\\" + std::string(setting);
  std::vector<std::string> names;
  // The app user model id replaces the executable name rather than joining it, so a policy entry
  // under the file name is not looked up when an id is set.
  if (auto aumid = system.app_user_model_id(); aumid && !aumid->empty()) {
    names.push_back(*aumid);
  } else {
    names.push_back(system.executable_file_name());
  }
  if (wildcard_allowed) names.emplace_back("*");
  // The root is the outer loop, so a wildcard value under HKLM wins over a value by the
  // application's own name under HKCU.
  for (RegistryRoot root : kMachineThenUser) {
    for (const auto& name : names) {
      if (auto value = system.registry_value(root, key, name, false)) return value;
    }
  }
  return std::nullopt;
}

std::optional<std::string> setting(const LoaderSystem& system, std::string_view variable,
                                   std::string_view policy, bool wildcard_allowed = true) {
  // A value returned for the variable wins even when it is empty; non_empty may then turn it into
  // no setting, but policy is still not consulted.
  if (auto value = system.environment(variable)) return value;
  if (policy.empty()) return std::nullopt;
  return policy_setting(system, policy, wildcard_allowed);
}

std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::string_view last_component(std::string_view folder) {
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
    folder.remove_suffix(1);
  const auto cut = folder.find_last_of("\\/");
  return cut == std::string_view::npos ? folder : folder.substr(cut + 1);
}

std::optional<RuntimeLocation> check_candidate(const LoaderSystem& system,
                                               const std::string& folder, Channel channel) {
  // The version comes from the folder's own name, so a registered runtime must sit in a folder
  // named like "120.0.2210.91"; any other name is rejected before the library is touched.
  const auto version = RuntimeVersion::parse(last_component(folder));
  if (!version || *version < kMinimumRuntimeVersion) {
    system.debug_output("WebView2: skipped an incompatible version " + folder);
    return std::nullopt;
  }
  std::string dll = resolve_windows_path(folder, kClientLibrary);
  if (!system.file_openable(dll)) {
    system.debug_output("WebView2: skipped inaccessible " + dll);
    return std::nullopt;
  }
  RuntimeLocation location;
  location.kind = RuntimeKind::Installed;
  location.folder = folder;
  location.client_dll = std::move(dll);
  location.version = *version;
  location.channel = channel;
  return location;
}

// The newest package of a channel that runs in this 64-bit process and passes the version and
// file checks.
std::optional<RuntimeLocation> packaged_candidate(const LoaderSystem& system,
                                                  const ChannelInfo& info) {
  std::optional<RuntimeLocation> best;
  for (const auto& package : system.installed_packages(info.package_family)) {
    const std::string_view architecture = package_architecture(package.full_name);
    if (architecture != "x64" && architecture != "neutral") continue;
    const auto version = package_version(package.full_name);
    if (!version || *version < kMinimumRuntimeVersion) {
      system.debug_output("WebView2: skipped an incompatible version " + package.folder);
      continue;
    }
    // Ties and older packages are dropped before the file check, and `best` changes only after
    // that check passes, so a newer package whose library cannot be opened never displaces a
    // usable older one.
    if (best && *version <= best->version) continue;
    std::string dll = resolve_windows_path(package.folder, kClientLibrary);
    if (!system.file_openable(dll)) {
      system.debug_output("WebView2: skipped inaccessible " + dll);
      continue;
    }
    RuntimeLocation location;
    location.kind = RuntimeKind::Installed;
    location.folder = package.folder;
    location.client_dll = std::move(dll);
    location.version = *version;
    location.channel = info.channel;
    best = std::move(location);
  }
  return best;
}

// Lists at most one folder per root, machine before user, without checking them; find_runtime_once
// takes the first that passes check_candidate, not the newest.
std::vector<std::string> registered_folders(const LoaderSystem& system, const ChannelInfo& info,
                                            bool use_edge_view) {
  std::vector<std::string> folders;
  for (RegistryRoot root : kMachineThenUser) {
    // Only Stable is redirected to the Edge browser's own registration; the other channels keep
    // their usual key. Both values are needed, since the folder is the location joined with the
    // version.
    if (use_edge_view && info.channel == Channel::Stable) {
      auto location = system.registry_value(root, kEdgeBrowserKey, "location", true);
      auto version = system.registry_value(root, kEdgeBrowserKey, "pv", true);
      if (location && version) folders.push_back(*location + "\\" + *version);
    } else {
      const std::string key = std::string(kClientStateKey) + std::string(info.product_id);
      if (auto folder = system.registry_value(root, key, "EBWebView", true)) {
        folders.push_back(*folder);
      }
    }
  }
  return folders;
}

std::optional<RuntimeLocation> fixed_folder_runtime(const LoaderSystem& system,
                                                    const std::string& configured) {
  const std::string folder = resolve_windows_path(system.executable_folder(), configured);
  std::string dll = resolve_windows_path(folder, kClientLibrary);
  if (!system.file_openable(dll)) {
    system.debug_output("WebView2: Failed to find the WebView2 client dll at: " + dll);
    return std::nullopt;
  }
  // The configured folder may have any name, so the version is read from the library file instead
  // of the path.
  const auto version_text = system.file_product_version(dll);
  const auto version = version_text ? RuntimeVersion::parse(*version_text) : std::nullopt;
  if (!version) {
    system.debug_output("WebView2: skipped an incompatible version " + folder);
    return std::nullopt;
  }
  RuntimeLocation location;
  location.kind = RuntimeKind::FixedFolder;
  location.folder = folder;
  location.client_dll = std::move(dll);
  location.version = *version;
  return location;
}

}  // namespace

std::optional<RuntimeVersion> RuntimeVersion::parse(std::string_view text) {
  RuntimeVersion version;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto dot = text.find('.');
    const bool last = i == 3;
    // The first three parts need a dot after them and the fourth must have none, so "1.2.3" stops
    // at its third part and "1.2.3.4.5" at its fourth.
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    auto part = parse_number(text.substr(0, dot));
    if (!part) return std::nullopt;
    version.parts[i] = *part;
    text = last ? std::string_view{} : text.substr(dot + 1);
  }
  return version;
}

std::string RuntimeVersion::text() const {
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
         std::to_string(parts[2]) + "." + std::to_string(parts[3]);
}

// Entries must stay in the order of Channel's numeric values: the search and version_text index
// the table by the cast channel. The table is static, so the references handed out stay valid.
const std::array<ChannelInfo, 5>& channel_table() {
  static const std::array<ChannelInfo, 5> table{{
      {Channel::Stable, "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
       "Microsoft.WebView2Runtime.Stable_8wekyb3d8bbwe", ""},
      {Channel::Beta, "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
       "Microsoft.WebView2Runtime.Beta_8wekyb3d8bbwe", " beta"},
      {Channel::Dev, "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
       "Microsoft.WebView2Runtime.Dev_8wekyb3d8bbwe", " dev"},
      {Channel::Canary, "{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
       "Microsoft.WebView2Runtime.Canary_8wekyb3d8bbwe", " canary"},
      {Channel::Internal, "{BE59E8FD-089A-411B-A3B0-051D9E417818}",
       "Microsoft.WebView2Runtime.Internal_8wekyb3d8bbwe", " internal"},
  }};
  return table;
}

LoaderSettings read_loader_settings(const LoaderSystem& system) {
  LoaderSettings settings;
  settings.browser_folder =
      non_empty(setting(system, "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "BrowserExecutableFolder"));
  // A wildcard profile folder would make every program share one profile, so it is not allowed.
  settings.user_data_folder = non_empty(
      setting(system, "WEBVIEW2_USER_DATA_FOLDER", "UserDataFolder", /*wildcard_allowed=*/false));
  settings.release_channels = setting(system, "WEBVIEW2_RELEASE_CHANNELS", "ReleaseChannels");
  settings.channel_search_kind =
      setting(system, "WEBVIEW2_CHANNEL_SEARCH_KIND", "ChannelSearchKind");
  // The fallback setting is read only when the first is absent altogether; an empty first value
  // still counts as present.
  if (!settings.channel_search_kind) {
    settings.channel_search_kind =
        setting(system, "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "ReleaseChannelPreference");
  }
  settings.use_edge_view =
      system.environment("WEBVIEW2_USE_EDGE_VIEW") == std::optional<std::string>("1");
  return settings;
}

std::vector<Channel> channel_search_order(const LoaderSettings& settings) {
  std::array<bool, 5> wanted{true, true, true, true, true};
  if (settings.release_channels && !trim(*settings.release_channels).empty()) {
    std::array<bool, 5> named{};
    std::string_view rest = *settings.release_channels;
    while (true) {
      const auto comma = rest.find(',');
      const auto number = parse_number(trim(rest.substr(0, comma)));
      // Anything that is not a number from 0 to 4 counts as 0, Stable, so "2,x" names Dev and
      // Stable.
      named[number && *number <= 4 ? *number : 0] = true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    // Naming all four of 0 to 3 leaves every channel wanted, so "0,1,2,3" also searches Internal,
    // while "0,1,2" searches just those three.
    const bool all_public = named[0] && named[1] && named[2] && named[3];
    if (!all_public) wanted = named;
  }
  std::vector<Channel> order;
  // Walking by index makes the order independent of the list: "2,0" gives Stable then Dev, and a
  // search kind of "1" reverses that to Dev then Stable.
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i]) order.push_back(static_cast<Channel>(i));
  }
  const bool least_stable_first =
      settings.channel_search_kind && trim(*settings.channel_search_kind) == "1";
  if (least_stable_first) std::reverse(order.begin(), order.end());
  return order;
}

namespace {

// The n-th field of a package full name; fields are separated by '_'.
std::string_view package_field(std::string_view full_name, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto cut = full_name.find('_');
    if (cut == std::string_view::npos) return {};
    full_name.remove_prefix(cut + 1);
  }
  return full_name.substr(0, full_name.find('_'));
}

}  // namespace

std::optional<RuntimeVersion> package_version(std::string_view full_name) {
  return RuntimeVersion::parse(package_field(full_name, 1));
}

std::string_view package_architecture(std::string_view full_name) {
  return package_field(full_name, 2);
}

std::string RuntimeLocation::version_text() const {
  return version.text() + std::string(channel_table()[static_cast<std::size_t>(channel)].suffix);
}

std::optional<RuntimeLocation> find_runtime_once(const LoaderSystem& system) {
  const LoaderSettings settings = read_loader_settings(system);
  std::optional<RuntimeLocation> found;
  // A configured folder is exclusive: if it fails its checks, the installed runtimes are not
  // searched.
  if (settings.browser_folder) {
    found = fixed_folder_runtime(system, *settings.browser_folder);
  } else {
    for (Channel channel : channel_search_order(settings)) {
      const ChannelInfo& info = channel_table()[static_cast<std::size_t>(channel)];
      for (const auto& folder : registered_folders(system, info, settings.use_edge_view)) {
        if ((found = check_candidate(system, folder, channel))) break;
      }
      if (!found && system.has_package_dependencies()) found = packaged_candidate(system, info);
      if (found) break;
    }
    if (!found) {
      system.debug_output(
          "WebView2: Failed to find an installed WebView2 runtime or non-stable Microsoft Edge "
          "installation.");
    }
  }
  if (found) found->user_data_folder = settings.user_data_folder;
  return found;
}

std::optional<RuntimeLocation> find_runtime(const LoaderSystem& system) {
  if (auto found = find_runtime_once(system)) return found;
  return find_runtime_once(system);
}

std::string resolve_windows_path(std::string_view base, std::string_view path) {
  // A single leading separator is enough to stand alone, so "\tools" and network paths come back
  // without the base, as do "C:\x" and "C:x".
  const bool rooted = !path.empty() && (path.front() == '\\' || path.front() == '/');
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (rooted || drive || base.empty()) return std::string(path);
  // Trailing separators are removed so that exactly one joins the halves: "C:\Apps\" with "web"
  // gives "C:\Apps\web".
  std::string joined(base);
  while (!joined.empty() && (joined.back() == '\\' || joined.back() == '/')) joined.pop_back();
  return joined + "\\" + std::string(path);
}

}  // namespace tessary::host
