/*
 * Builds the main window's settings, sorts start addresses into kinds, and holds the JSON key
 * names of a window definition. The start address comes from a build-time macro, without which
 * compilation stops. It must be an absolute URL, and that is checked before it is stored.
 */
#include "context/window_definition.hpp"

#include <cmath>
#include <limits>

#include "context/url.hpp"

#ifndef TESSARY_START_URL
#error "TESSARY_START_URL must be defined by the build"
#endif

namespace tessary {

StartAddress StartAddress::parse(std::string_view text) {
  if (auto url = parse_absolute_url(text)) {
    const bool web = url->scheme == "http" || url->scheme == "https";
    return StartAddress{web ? Kind::External : Kind::CustomScheme, std::move(url->text)};
  }
  return StartAddress{Kind::LocalPath, std::string(text)};
}

WindowDefinition main_window_definition() {
  return main_window_definition(TESSARY_START_URL);
}

// Fields not set here keep the defaults of WindowDefinition, so a changed default there also
// changes the main window.
WindowDefinition main_window_definition(std::string_view start_address) {
  WindowDefinition main;
  main.label = "main";
  // Parsed as an absolute URL; anything else would quietly become a local path.
  if (!parse_absolute_url(start_address)) {
    throw std::invalid_argument("the main window's start address is not an absolute URL: " +
                                std::string(start_address));
  }
  main.url = StartAddress::parse(start_address);
  main.title = "Tessary";
  main.width = 1440;
  main.height = 900;
  main.min_width = 960;
  main.min_height = 640;
  main.center = true;
  return main;
}

// A new setting needs an entry here, a field in WindowDefinition, a read in
// window_definition_from_json and a higher count. With too few entries for the count the array
// still compiles and ends in empty keys.
const std::array<std::string_view, 61>& window_definition_keys() {
  static constexpr std::array<std::string_view, 61> kKeys = {
      "label",
      "create",
      "url",
      "userAgent",
      "dragDropEnabled",
      "center",
      "x",
      "y",
      "width",
      "height",
      "minWidth",
      "minHeight",
      "maxWidth",
      "maxHeight",
      "preventOverflow",
      "resizable",
      "maximizable",
      "minimizable",
      "closable",
      "title",
      "fullscreen",
      "focus",
      "focusable",
      "transparent",
      "maximized",
      "visible",
      "decorations",
      "alwaysOnBottom",
      "alwaysOnTop",
      "visibleOnAllWorkspaces",
      "contentProtected",
      "skipTaskbar",
      "windowClassname",
      "theme",
      "titleBarStyle",
      "trafficLightPosition",
      "hiddenTitle",
      "acceptFirstMouse",
      "tabbingIdentifier",
      "additionalBrowserArgs",
      "shadow",
      "windowEffects",
      "incognito",
      "parent",
      "proxyUrl",
      "zoomHotkeysEnabled",
      "browserExtensionsEnabled",
      "useHttpsScheme",
      "devtools",
      "backgroundColor",
      "backgroundThrottling",
      "javascriptDisabled",
      "allowLinkPreview",
      "disableInputAccessoryView",
      "dataDirectory",
      "dataStoreIdentifier",
      "scrollBarStyle",
      "activityName",
      "createdByActivityName",
      "requestedBySceneIdentifier",
      "generalAutofillEnabled",
  };
  return kKeys;
}

// "dragDropEnabled" becomes "drag-drop-enabled"; a key without capitals comes back unchanged,
// which Reader::find uses to see that it has no alias.
std::string hyphenated_key(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c >= 'A' && c <= 'Z') {
      out += '-';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tessary
