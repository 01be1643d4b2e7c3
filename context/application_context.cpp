/*
 * Builds the shell's configuration record from constants, build macros and generated data. Both
 * entry points share one body and differ in who supplies the main window. Identity is filled in
 * first because the package descriptor is later derived from it.
 */
#include "context/application_context.hpp"

#include "access/authority.hpp"

#ifndef TESSARY_IDENTIFIER
#error "TESSARY_IDENTIFIER must be defined by the build"
#endif
#ifndef TESSARY_DESCRIPTION
#error "TESSARY_DESCRIPTION must be defined by the build"
#endif

namespace tessary {

// Everything here is fixed by the build; nothing is read from files, the environment or the
// registry, so the record is identical on every start.
ApplicationContext build_application_context() {
  return build_application_context_with([] { return main_window_definition(); });
}

ApplicationContext build_application_context_with(
    const std::function<WindowDefinition()>& main_window) {
  ApplicationContext ctx;
  // A reference into ctx, so everything written through it is part of the returned record.
  ContextConfig& config = ctx.config;

  config.identity.product_name = "Tessary";
  config.identity.version = "0.1.0";
  config.identity.identifier = TESSARY_IDENTIFIER;

  // Called before the assets and the authority are built, so a throw here skips that work.
  WindowDefinition main = main_window();

  config.app.csp.reset();
  config.app.dev_csp.reset();
  config.app.freeze_prototype = false;
  config.app.asset_protocol_enabled = false;
  config.app.capabilities = {"default"};
  // main is moved from here and must not be read afterwards.
  config.app.windows.push_back(std::move(main));
  config.app.tray_icon = false;
  config.app.global_api = false;
  config.app.pattern = BridgePattern::Brownfield;

  config.build.frontend_dist = "dist";

  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.plugins.clear();

  ctx.assets = embedded_assets();

  ctx.package.name = config.identity.product_name;
  // Parses the version text set above, so that text must stay a form SemVer::parse accepts.
  ctx.package.version = SemVer::parse(config.identity.version);
  ctx.package.description = TESSARY_DESCRIPTION;
  ctx.package.package_name = "tessary-desktop";

  ctx.authority = access::build_default_authority();

  ctx.app_icon.reset();
  ctx.default_window_icon = default_window_icon();
  ctx.global_scripts.clear();
  // The pattern is stored here as well as in config.app; change both together.
  ctx.pattern = BridgePattern::Brownfield;
  return ctx;
}

}  // namespace tessary
