/*
 * Builds the application context and compares it with the literal values the program ships with.
 * The tests cover identity, fixed settings and embedded resources, then build the context twice
 * around an environment change to show that it does not depend on those variables. Version parsing
 * is tested here as well, because the package version is held as a parsed SemVer while the config
 * keeps it as text. A deliberate change to a shipped value has to be repeated here.
 */
#include "context/application_context.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(ApplicationContext, CarriesTheBuildsIdentity) {
  const ApplicationContext ctx = build_application_context();
  EXPECT_EQ(ctx.config.identity.product_name, "Tessary");
  EXPECT_EQ(ctx.config.identity.version, "0.1.0");
  EXPECT_EQ(ctx.config.identity.identifier, "io.tsy.app");
  EXPECT_EQ(ctx.config.identity.identifier.size(), 10u);
  EXPECT_FALSE(ctx.config.identity.main_binary_name);
  EXPECT_FALSE(ctx.config.identity.schema);

  EXPECT_EQ(ctx.package.name, "Tessary");
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(ctx.package.version, (SemVer{0, 1, 0, "", ""}));
  EXPECT_EQ(ctx.package.version.to_string(), "0.1.0");
  EXPECT_EQ(ctx.package.authors, "");
  EXPECT_EQ(ctx.package.package_name, "tessary-desktop");
  EXPECT_EQ(ctx.package.description,
            "Tessary desktop shell \xE2\x80\x94 a native window around https://app.tsy.io");
  // Sizes count bytes: the dash takes 3 in UTF-8, so 65 characters make 67.
  EXPECT_EQ(ctx.package.description.size(), 67u);
}

TEST(ApplicationContext, SectionsHoldTheFixedSettings) {
  const ApplicationContext ctx = build_application_context();
  const AppConfig& app = ctx.config.app;
  // The window count is asserted first, since the next check reads element 0.
  ASSERT_EQ(app.windows.size(), 1u);
  EXPECT_EQ(app.windows[0], main_window_definition());
  EXPECT_FALSE(app.csp);
  EXPECT_FALSE(app.dev_csp);
  EXPECT_FALSE(app.freeze_prototype);
  EXPECT_TRUE(app.extra_headers.empty());
  EXPECT_FALSE(app.asset_protocol_enabled);
  EXPECT_TRUE(app.asset_protocol_scope.empty());
  EXPECT_EQ(app.capabilities, std::vector<std::string>{"default"});
  EXPECT_FALSE(app.tray_icon);
  EXPECT_FALSE(app.global_api);

  EXPECT_EQ(ctx.config.build.frontend_dist, "dist");
  EXPECT_FALSE(ctx.config.build.dev_url);
  EXPECT_EQ(
      ctx.config.bundle.icons,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_TRUE(ctx.config.plugins.empty());

  EXPECT_FALSE(ctx.app_icon);
  EXPECT_EQ(ctx.default_window_icon.width, 32u);
  EXPECT_EQ(ctx.default_window_icon.height, 32u);
  // 32 * 32 pixels at 4 bytes each.
  EXPECT_EQ(ctx.default_window_icon.rgba.size(), 4096u);
  EXPECT_NE(ctx.authority, nullptr);
  EXPECT_TRUE(ctx.global_scripts.empty());
  EXPECT_EQ(ctx.pattern, BridgePattern::Brownfield);

  // The table holds the single page that unknown local paths fall back to.
  ASSERT_EQ(ctx.assets.compressed().size(), 1u);
  EXPECT_TRUE(ctx.assets.contains("/index.html"));
  EXPECT_TRUE(ctx.assets.global_hashes.empty());
  EXPECT_TRUE(ctx.assets.html_hashes.empty());
}

TEST(ApplicationContext, IsIdenticalOnEveryBuildEvenWithAChangedEnvironment) {
  const ApplicationContext first = build_application_context();
  ::setenv("TESSARY_START_URL", "https://elsewhere.example/", 1);
  ::setenv("HOME", "/nonexistent", 1);
  // Built after the variables have changed. The comparisons go part by part and include the
  // compressed asset bytes, not just the asset names.
  const ApplicationContext second = build_application_context();
  EXPECT_EQ(first.config.identity.identifier, second.config.identity.identifier);
  EXPECT_EQ(first.config.app.windows, second.config.app.windows);
  EXPECT_EQ(first.assets.compressed(), second.assets.compressed());
  EXPECT_EQ(first.default_window_icon, second.default_window_icon);
}

TEST(SemVer, ParsesAndRejects) {
  const SemVer full = SemVer::parse("1.20.3-rc.1+build.7");
  // The pre-release part runs from the hyphen to the plus sign, and the build part follows the
  // plus.
  EXPECT_EQ(full, (SemVer{1, 20, 3, "rc.1", "build.7"}));
  EXPECT_EQ(full.to_string(), "1.20.3-rc.1+build.7");
  // The rejected forms are missing or extra numbers, leading zeros, empty tags or tag parts, a
  // numeric pre-release part with a leading zero, a number too large for 64 bits and a non-ASCII
  // character.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01",
                          "1.2.3+", "1.2.3-a..b", "99999999999999999999.0.0", "1.2.3-é"}) {
    EXPECT_THROW(SemVer::parse(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace tessary
