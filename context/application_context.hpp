// The single immutable record the shell is configured with.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/assets.hpp"
#include "context/icon_image.hpp"
#include "context/semver.hpp"
#include "context/window_definition.hpp"

namespace tessary {
namespace access {
class AccessAuthority;
}

enum class BridgePattern { Brownfield };

struct IdentityConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> schema;
};

struct AppConfig {
  std::vector<WindowDefinition> windows;
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  std::vector<std::pair<std::string, std::string>> extra_headers;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  BridgePattern pattern = BridgePattern::Brownfield;
  std::vector<std::string> capabilities;  // references by name
  bool tray_icon = false;
  bool global_api = false;
  bool macos_private_api = false;
  bool ios_ignored_flag = false;
};

struct BuildConfig {
  std::string frontend_dist = "dist";
  std::optional<std::string> dev_url;
  std::optional<std::string> runner;
  std::vector<std::string> features;
  std::vector<std::string> additional_watch_folders;
};

struct BundleConfig {
  std::vector<std::string> icons;
};

struct ContextConfig {
  IdentityConfig identity;
  AppConfig app;
  BuildConfig build;
  BundleConfig bundle;
  std::map<std::string, std::string> plugins;  // empty
};

struct PackageDescriptor {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct ApplicationContext {
  ContextConfig config;
  PackageDescriptor package;
  std::optional<IconImage> app_icon;
  IconImage default_window_icon;
  std::shared_ptr<const access::AccessAuthority> authority;
  AssetTable assets;
  std::vector<std::string> global_scripts;
  BridgePattern pattern = BridgePattern::Brownfield;
};

// Assembles the context from build-time data only. Throws on an (impossible) parse failure.
ApplicationContext build_application_context();
// The same record with the main window made by `main_window` (tests change its start address).
// Whatever `main_window` throws ends the build.
ApplicationContext build_application_context_with(
    const std::function<WindowDefinition()>& main_window);

}  // namespace tessary
