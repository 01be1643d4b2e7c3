#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "host/win32/policy/runtime_search.hpp"

namespace tessary::host {
namespace {

constexpr std::string_view kStableKey =
    "Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr std::string_view kCanaryKey =
    "Software\\Microsoft\\EdgeUpdate\\ClientState\\{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
constexpr std::string_view kBetaKey =
    "Software\\Microsoft\\EdgeUpdate\\ClientState\\{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
constexpr std::string_view kPolicyKey = "Software\\Policies\\Microsoft\\Edge\\WebView2";
// Starts with a backslash, so it is appended to a folder that has no trailing one.
constexpr std::string_view kDll = "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// Answers the search's questions from public containers that a test fills directly. What was not
// filled in reads as absent: nullopt, false or an empty list. The overrides are const, so the
// members they write to are mutable.
class FakeLoaderSystem : public LoaderSystem {
 public:
  // The transparent comparison lets find take a string_view without building a string; the tuple
  // and pair keys below have no such shortcut, so their lookups copy the names.
  std::map<std::string, std::string, std::less<>> env;
  // (root, key, name, 32-bit view) -> value
  std::map<std::tuple<RegistryRoot, std::string, std::string, bool>, std::string> values;
  // Kept apart from the values: storing a value does not make its key exist. The policy test
  // relies on this to have a value in place under a root whose key is still absent.
  std::set<std::pair<RegistryRoot, std::string>> keys;
  std::set<std::string, std::less<>> files;
  std::map<std::string, std::string, std::less<>> product_versions;
  std::map<std::string, std::vector<InstalledPackage>, std::less<>> packages;
  // Off by default, so a test that wants packages considered has to switch it on.
  bool packages_supported = false;
  std::optional<std::string> aumid;
  // Lines pile up over all searches made on one object, so the front is from the first search and
  // the back from the latest.
  mutable std::vector<std::string> debug;
  // How many of the coming file_openable calls answer false whatever files holds; it counts down
  // to 0 and then has no effect.
  mutable int file_checks_to_fail = 0;

  // Registers a runtime folder as the search expects it, in the 32-bit registry view. One root and
  // key hold one folder, so a second call for the same pair replaces the first. Without the
  // library the registration stays but points to a folder that cannot be used.
  void install(RegistryRoot root, std::string_view key, const std::string& folder,
               bool with_dll = true) {
    values[{root, std::string(key), "EBWebView", true}] = folder;
    std::string base = folder;
    while (!base.empty() && base.back() == '\\') base.pop_back();
    if (with_dll) files.insert(base + std::string(kDll));
  }

  std::optional<std::string> environment(std::string_view name) const override {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional(it->second);
  }
  bool registry_key_exists(RegistryRoot root, std::string_view key) const override {
    return keys.count({root, std::string(key)}) > 0;
  }
  std::optional<std::string> registry_value(RegistryRoot root, std::string_view key,
                                            std::string_view name, bool wow) const override {
    auto it = values.find({root, std::string(key), std::string(name), wow});
    return it == values.end() ? std::nullopt : std::optional(it->second);
  }
  bool file_openable(std::string_view path) const override {
    // Comes before the lookup, so a check for a file that does not exist uses up one of the
    // failures too.
    if (file_checks_to_fail > 0) {
      --file_checks_to_fail;
      return false;
    }
    return files.count(path) > 0;
  }
  std::optional<std::string> file_product_version(std::string_view path) const override {
    auto it = product_versions.find(path);
    return it == product_versions.end() ? std::nullopt : std::optional(it->second);
  }
  bool has_package_dependencies() const override { return packages_supported; }
  std::vector<InstalledPackage> installed_packages(std::string_view family) const override {
    auto it = packages.find(family);
    return it == packages.end() ? std::vector<InstalledPackage>{} : it->second;
  }
  std::optional<std::string> app_user_model_id() const override { return aumid; }
  std::string executable_file_name() const override { return "tessary.exe"; }
  std::string executable_folder() const override { return "C:\\Apps\\Tessary"; }
  void debug_output(std::string_view line) const override { debug.emplace_back(line); }
};

// The last folder name is the version the search is expected to report.
const std::string kStable =
    "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\143.0.3650.58";
const std::string kCanary =
    "C:\\Users\\u\\AppData\\Local\\Microsoft\\Edge SxS\\Application\\145.0.1.0";

TEST(WinRuntimeSearch, NothingInstalledIsMissingAndSaysSo) {
  FakeLoaderSystem system;
  EXPECT_FALSE(find_runtime(system));
  ASSERT_FALSE(system.debug.empty());
  EXPECT_EQ(system.debug.back(),
            "WebView2: Failed to find an installed WebView2 runtime or non-stable Microsoft Edge "
            "installation.");
}

TEST(WinRuntimeSearch, StableRuntimeFromMachineRegistration) {
  FakeLoaderSystem system;
  system.install(RegistryRoot::LocalMachine, kStableKey, kStable);
  auto found = find_runtime(system);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->kind, RuntimeKind::Installed);
  EXPECT_EQ(found->channel, Channel::Stable);
  EXPECT_EQ(found->client_dll, kStable + std::string(kDll));
  EXPECT_EQ(found->version_text(), "143.0.3650.58");
}

TEST(WinRuntimeSearch, MachineRegistrationIsReadBeforeUserRegistration) {
  FakeLoaderSystem system;
  system.install(RegistryRoot::CurrentUser, kStableKey, "C:\\user\\120.0.0.1");
  system.install(RegistryRoot::LocalMachine, kStableKey, kStable);
  EXPECT_EQ(find_runtime(system)->folder, kStable);
}

TEST(WinRuntimeSearch, VersionFloorIsInclusive) {
  struct Case {
    std::string folder;
    bool accepted;
  };
  for (const Case& c : std::vector<Case>{{"C:\\rt\\86.0.616.0", true},
                                         {"C:\\rt\\86.0.615.99", false},
                                         {"C:\\rt\\85.9.9999.0", false},
                                         {"C:\\rt\\100.0.0.0\\", true},
                                         {"C:\\rt\\not-a-version", false},
                                         {"C:\\rt\\100.0.0", false}}) {
    FakeLoaderSystem system;
    system.install(RegistryRoot::LocalMachine, kStableKey, c.folder);
    EXPECT_EQ(find_runtime(system).has_value(), c.accepted) << c.folder;
  }
}

TEST(WinRuntimeSearch, SkippedCandidateFallsThroughToNextRegistration) {
  FakeLoaderSystem system;
  // This folder has its library, so the version alone rules it out. The next one is new enough and
  // lacks only the library.
  system.install(RegistryRoot::LocalMachine, kStableKey, "C:\\old\\85.0.1.1");
  system.install(RegistryRoot::CurrentUser, kStableKey, "C:\\nodll\\120.0.0.0", false);
  system.install(RegistryRoot::CurrentUser, kBetaKey, "C:\\beta\\130.0.0.0");
  // Both roots are tried for stable before beta is looked at, and the debug lines below follow
  // that order.
  auto found = find_runtime_once(system);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->channel, Channel::Beta);
  EXPECT_EQ(found->version_text(), "130.0.0.0 beta");
  EXPECT_EQ(system.debug[0], "WebView2: skipped an incompatible version C:\\old\\85.0.1.1");
  EXPECT_EQ(system.debug[1],
            "WebView2: skipped inaccessible C:\\nodll\\120.0.0.0" + std::string(kDll));
}

// Either variable set to "1" turns the order round, so canary is met before stable although both
// are usable; "0" gives the normal order. The second search on the same object shows that the
// environment is read anew each time.
TEST(WinRuntimeSearch, SearchKindOneReversesTheOrder) {
  for (std::string variable :
       {"WEBVIEW2_CHANNEL_SEARCH_KIND", "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"}) {
    FakeLoaderSystem system;
    system.install(RegistryRoot::LocalMachine, kStableKey, kStable);
    system.install(RegistryRoot::CurrentUser, kCanaryKey, kCanary);
    system.env[variable] = "1";
    auto found = find_runtime(system);
    ASSERT_TRUE(found) << variable;
    EXPECT_EQ(found->channel, Channel::Canary) << variable;
    system.env[variable] = "0";
    EXPECT_EQ(find_runtime(system)->channel, Channel::Stable) << variable;
  }
}

// "0" is a set value, not an absent one: it must stop the older variable's "1" from reversing the
// order.
TEST(WinRuntimeSearch, SearchKindWinsOverOlderChannelPreference) {
  LoaderSettings settings;
  FakeLoaderSystem system;
  system.env["WEBVIEW2_CHANNEL_SEARCH_KIND"] = "0";
  system.env["WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"] = "1";
  EXPECT_EQ(channel_search_order(read_loader_settings(system)).front(), Channel::Stable);
}

// The list selects channels and does not order them: "3, 2,1 ,0" gives the same result as
// "0,1,2,3". Naming all of 0 to 3 gives the full order, internal included, as an empty list does.
// The search kind is applied to what was selected, so "1,3" with kind "1" becomes canary, then
// beta.
TEST(WinRuntimeSearch, ReleaseChannelSets) {
  using C = Channel;
  const std::vector<C> all{C::Stable, C::Beta, C::Dev, C::Canary, C::Internal};
  struct Case {
    std::optional<std::string> channels;
    std::optional<std::string> kind;
    std::vector<C> order;
  };
  for (const Case& c : std::vector<Case>{
           {std::nullopt, std::nullopt, all},
           {"", std::nullopt, all},
           {"0,1,2,3", std::nullopt, all},
           {"3, 2,1 ,0", std::nullopt, all},
           {"1,3", std::nullopt, {C::Beta, C::Canary}},
           {"1,3", "1", {C::Canary, C::Beta}},
           {"4", std::nullopt, {C::Internal}},
           {"9,2", std::nullopt, {C::Stable, C::Dev}},  // out of range counts as stable
           {"x", std::nullopt, {C::Stable}},
           {std::nullopt, "1", {C::Internal, C::Canary, C::Dev, C::Beta, C::Stable}},
       }) {
    LoaderSettings settings;
    settings.release_channels = c.channels;
    settings.channel_search_kind = c.kind;
    EXPECT_EQ(channel_search_order(settings), c.order) << c.channels.value_or("<unset>");
  }
}

TEST(WinRuntimeSearch, PolicyIsReadOnlyWhenItsKeyExistsAndEnvironmentWins) {
  FakeLoaderSystem system;
  system.install(RegistryRoot::LocalMachine, kStableKey, kStable);
  system.install(RegistryRoot::CurrentUser, kCanaryKey, kCanary);
  const std::string kind_key = std::string(kPolicyKey) + "\\ChannelSearchKind";
  // The value is named after the executable and sits outside the 32-bit view, unlike the runtime
  // registrations. Its "1" asks for the reversed order, which is what makes canary win once the
  // policy counts.
  system.values[{RegistryRoot::CurrentUser, kind_key, "tessary.exe", false}] = "1";
  EXPECT_EQ(find_runtime(system)->channel, Channel::Stable);  // no policy root key yet

  system.keys.insert({RegistryRoot::CurrentUser, std::string(kPolicyKey)});
  EXPECT_EQ(find_runtime(system)->channel, Channel::Canary);

  // The policy's "1" is still in place, so stable can only come back because the environment is
  // asked first.
  system.env["WEBVIEW2_CHANNEL_SEARCH_KIND"] = "0";
  EXPECT_EQ(find_runtime(system)->channel, Channel::Stable);
}

TEST(WinRuntimeSearch, PolicyValueNamesAndRoots) {
  const std::string folder_key = std::string(kPolicyKey) + "\\BrowserExecutableFolder";
  const std::string data_key = std::string(kPolicyKey) + "\\UserDataFolder";
  FakeLoaderSystem system;
  system.keys.insert({RegistryRoot::LocalMachine, std::string(kPolicyKey)});
  system.values[{RegistryRoot::CurrentUser, folder_key, "tessary.exe", false}] = "user";
  system.values[{RegistryRoot::LocalMachine, folder_key, "*", false}] = "machine-any";
  system.values[{RegistryRoot::LocalMachine, data_key, "*", false}] = "D:\\shared";
  auto settings = read_loader_settings(system);
  // HKLM is read first, wildcard included, before HKCU.
  EXPECT_EQ(settings.browser_folder, "machine-any");
  // A wildcard never names a profile folder.
  EXPECT_FALSE(settings.user_data_folder);

  system.aumid = "Tessary.App";
  // The wildcard value is still under the same key, so a value for the application's own id is
  // preferred to it.
  system.values[{RegistryRoot::LocalMachine, folder_key, "Tessary.App", false}] = "by-aumid";
  EXPECT_EQ(read_loader_settings(system).browser_folder, "by-aumid");
}

TEST(WinRuntimeSearch, FixedFolderNeedsTheClientLibraryAndIgnoresInstalledRuntimes) {
  FakeLoaderSystem system;
  system.install(RegistryRoot::LocalMachine, kStableKey, kStable);
  // A relative folder is resolved against the executable's folder, here C:\\Apps\\Tessary; the
  // absolute E:\\rt further down is used as it stands. The usable stable runtime is no fallback
  // when the configured folder lacks the library.
  system.env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = "runtime";
  EXPECT_FALSE(find_runtime(system));
  EXPECT_EQ(system.debug.front(),
            "WebView2: Failed to find the WebView2 client dll at: "
            "C:\\Apps\\Tessary\\runtime" +
                std::string(kDll));

  const std::string dll = "C:\\Apps\\Tessary\\runtime" + std::string(kDll);
  system.files.insert(dll);
  // A folder called "runtime" carries no version, so it is read from the library's product
  // version.
  system.product_versions[dll] = "120.0.2210.91";
  auto found = find_runtime(system);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->kind, RuntimeKind::FixedFolder);
  EXPECT_EQ(found->folder, "C:\\Apps\\Tessary\\runtime");
  EXPECT_EQ(found->version_text(), "120.0.2210.91");

  system.env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = "E:\\rt";
  system.files.insert("E:\\rt" + std::string(kDll));
  system.product_versions["E:\\rt" + std::string(kDll)] = "110.0.0.0";
  EXPECT_EQ(find_runtime(system)->folder, "E:\\rt");
}

TEST(WinRuntimeSearch, EdgeView) {
  FakeLoaderSystem system;
  const std::string edge_key =
      "Software\\Microsoft\\EdgeUpdate\\Clients\\{56EB18F8-B008-4CBD-B6D2-8C97FE7E9062}";
  system.values[{RegistryRoot::LocalMachine, edge_key, "location", true}] = "C:\\Edge\\Application";
  system.values[{RegistryRoot::LocalMachine, edge_key, "pv", true}] = "140.0.1.2";
  system.files.insert("C:\\Edge\\Application\\140.0.1.2" + std::string(kDll));
  // Everything needed is registered, yet the browser's own folder is not considered until the
  // variable is set. The runtime folder is then the location joined with the "pv" version.
  EXPECT_FALSE(find_runtime(system));
  system.env["WEBVIEW2_USE_EDGE_VIEW"] = "1";
  EXPECT_EQ(find_runtime(system)->folder, "C:\\Edge\\Application\\140.0.1.2");
}

TEST(WinRuntimeSearch, PackagedRuntimes) {
  const std::string apps = "C:\\Program Files\\WindowsApps\\";
  // Pairs a package with whether its library is to exist; the folder is the full name under apps.
  const auto package = [&](const std::string& full_name, bool with_dll = true) {
    return std::pair{InstalledPackage{full_name, apps + full_name}, with_dll};
  };
  struct Case {
    const char* name;
    bool supported;
    // All are filed under the Dev family, in the order listed; the bool says whether the library
    // is there.
    std::vector<std::pair<InstalledPackage, bool>> dev_packages;
    std::optional<std::string> expected_folder;
  };
  const std::string dev = "Microsoft.WebView2Runtime.Dev_";
  // In the case with four packages, 133 is for arm64 and 132.5 has no library, so 132.0 wins over
  // 131 although neither the highest number nor the first in the list.
  for (const Case& c : std::vector<Case>{
           {"no package dependencies on this system",
            false,
            {package(dev + "131.0.1.0_x64__8wekyb3d8bbwe")},
            std::nullopt},
           {"one package",
            true,
            {package(dev + "131.0.1.0_x64__8wekyb3d8bbwe")},
            apps + dev + "131.0.1.0_x64__8wekyb3d8bbwe"},
           {"the newest that runs here wins",
            true,
            {package(dev + "131.0.1.0_x64__8wekyb3d8bbwe"),
             package(dev + "133.0.1.0_arm64__8wekyb3d8bbwe"),
             package(dev + "132.0.1.0_neutral__8wekyb3d8bbwe"),
             package(dev + "132.5.0.0_x64__8wekyb3d8bbwe", false)},
            apps + dev + "132.0.1.0_neutral__8wekyb3d8bbwe"},
           {"below the version floor",
            true,
            {package(dev + "86.0.615.9_x64__8wekyb3d8bbwe")},
            std::nullopt},
           {"the floor itself",
            true,
            {package(dev + "86.0.616.0_x64__8wekyb3d8bbwe")},
            apps + dev + "86.0.616.0_x64__8wekyb3d8bbwe"},
           {"a name without a version", true, {package(dev + "x64__8wekyb3d8bbwe")}, std::nullopt},
       }) {
    FakeLoaderSystem system;
    system.packages_supported = c.supported;
    for (const auto& [installed, with_dll] : c.dev_packages) {
      system.packages["Microsoft.WebView2Runtime.Dev_8wekyb3d8bbwe"].push_back(installed);
      if (with_dll) system.files.insert(installed.folder + std::string(kDll));
    }
    const auto found = find_runtime(system);
    ASSERT_EQ(found.has_value(), c.expected_folder.has_value()) << c.name;
    // A case that expects nothing has passed by now, and there is no result to look into.
    if (!found) continue;
    EXPECT_EQ(found->folder, *c.expected_folder) << c.name;
    EXPECT_EQ(found->channel, Channel::Dev) << c.name;
    // apps ends in a backslash, so cutting its length off the folder leaves the package's full
    // name, from which the version is parsed.
    EXPECT_EQ(found->version, package_version(found->folder.substr(apps.size()))) << c.name;
  }

  // A channel registered in the registry does not look at its package.
  FakeLoaderSystem both;
  both.packages_supported = true;
  both.install(RegistryRoot::LocalMachine, kStableKey, kStable);
  // Version 150 is newer than the registered 143 and its library exists, so only the registration
  // keeps it from being chosen.
  both.packages["Microsoft.WebView2Runtime.Stable_8wekyb3d8bbwe"].push_back(
      {"Microsoft.WebView2Runtime.Stable_150.0.0.0_x64__8wekyb3d8bbwe", "C:\\pkg"});
  both.files.insert("C:\\pkg" + std::string(kDll));
  EXPECT_EQ(find_runtime(both)->folder, kStable);
}

// find_runtime makes a second pass when the first finds nothing. The single candidate costs one
// file check per pass: one failure spoils the first pass only, two spoil both, although the
// library is there throughout. The first search has used its failure up before the counter is set
// to 2.
TEST(WinRuntimeSearch, SecondAttemptAfterAFailedFirst) {
  FakeLoaderSystem system;
  system.install(RegistryRoot::LocalMachine, kStableKey, kStable);
  system.file_checks_to_fail = 1;
  EXPECT_TRUE(find_runtime(system));
  system.file_checks_to_fail = 2;
  EXPECT_FALSE(find_runtime(system));
}

// The override does not steer the search; it is handed on in the result for whoever starts the
// runtime.
TEST(WinRuntimeSearch, UserDataFolderOverrideTravelsWithTheResult) {
  FakeLoaderSystem system;
  system.install(RegistryRoot::LocalMachine, kStableKey, kStable);
  system.env["WEBVIEW2_USER_DATA_FOLDER"] = "D:\\profile";
  EXPECT_EQ(find_runtime(system)->user_data_folder, "D:\\profile");
}

}  // namespace
}  // namespace tessary::host
