/*
 * Checks how JSON settings become a window definition, and how a start address is sorted into
 * external, custom scheme or local path. Text goes through the JSON reader into a
 * `WindowDefinition`, which is compared field by field or as a whole with one built by hand.
 * Settings left out keep their defaults, and refused input ends in a `WindowDefinitionError` whose
 * text is checked as well as its type. No state is shared between the tests, so they can run in
 * any order.
 */
#include "context/window_definition.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

using Kind = StartAddress::Kind;

TEST(StartAddress, KindsAndSerialisation) {
  struct Case {
    const char* text;
    Kind kind;
    const char* value;
  };
  const Case cases[] = {
      {"https://app.tsy.io/", Kind::External, "https://app.tsy.io/"},
      {"https://app.tsy.io", Kind::External, "https://app.tsy.io/"},
      {"HTTP://Example.COM:8080/a/./b/../c?q#f", Kind::External, "http://example.com:8080/a/c?q#f"},
      {"https://host?x=1", Kind::External, "https://host/?x=1"},
      {"HTTP://10.1.2.3.NIP.IO/a/../b", Kind::External, "http://10.1.2.3.nip.io/b"},
      {"https://[::1]:8443", Kind::External, "https://[::1]:8443/"},
      {"shell://localhost/index.html", Kind::CustomScheme, "shell://localhost/index.html"},
      {"mailto:someone@example.com", Kind::CustomScheme, "mailto:someone@example.com"},
      {"index.html", Kind::LocalPath, "index.html"},
      {"/sub/page.html", Kind::LocalPath, "/sub/page.html"},
      {"sub\\page.html", Kind::LocalPath, "sub\\page.html"},
      {"", Kind::LocalPath, ""},
      {"https://", Kind::LocalPath, "https://"},
  };
  for (const Case& c : cases) {
    const StartAddress a = StartAddress::parse(c.text);
    EXPECT_EQ(a.kind, c.kind) << c.text;
    EXPECT_EQ(a.value, c.value) << c.text;
  }
}

TEST(WindowDefinition, EmptyObjectGivesTheDefaults) {
  const WindowDefinition d = window_definition_from_json_text("{}");
  // Comparing with a default-constructed value would still pass if a default changed in the
  // struct, so the lines below pin the values themselves.
  EXPECT_EQ(d, WindowDefinition{});
  EXPECT_EQ(d.label, "main");
  EXPECT_TRUE(d.create);
  EXPECT_EQ(d.url, (StartAddress{Kind::LocalPath, "index.html"}));
  EXPECT_EQ(d.width, 800);
  EXPECT_EQ(d.height, 600);
  EXPECT_EQ(d.title, kGenericWindowTitle);
  // These are optionals, so the test is whether a value is set at all; a limit or coordinate of 0
  // would count as set and fail here.
  EXPECT_FALSE(d.min_width || d.min_height || d.max_width || d.max_height || d.x || d.y);
  EXPECT_TRUE(d.drag_drop_enabled && d.resizable && d.maximizable && d.minimizable && d.closable &&
              d.focus && d.focusable && d.visible && d.decorations && d.shadow &&
              d.allow_link_preview && d.general_autofill_enabled);
  EXPECT_FALSE(d.center || d.fullscreen || d.transparent || d.maximized || d.always_on_top ||
               d.always_on_bottom || d.incognito || d.zoom_hotkeys_enabled || d.use_https_scheme ||
               d.javascript_disabled);
  EXPECT_FALSE(d.devtools);
  EXPECT_EQ(d.scroll_bar_style, ScrollBarStyle::Default);
  EXPECT_EQ(d.title_bar_style, TitleBarStyle::Visible);
}

TEST(WindowDefinition, MainWindowDiffersFromTheDefaultsInExactlyItsSettings) {
  const WindowDefinition main = main_window_definition();
  EXPECT_EQ(main.url, (StartAddress{Kind::External, TESSARY_START_URL}));
  // Starts from the defaults and changes only the listed settings. Because whole definitions are
  // compared, any further setting that the main window changes fails the test until it is added
  // here.
  WindowDefinition expected;
  expected.url = main.url;
  expected.title = "Tessary";
  expected.width = 1440;
  expected.height = 900;
  expected.min_width = 960;
  expected.min_height = 640;
  expected.center = true;
  EXPECT_EQ(main, expected);
}

TEST(WindowDefinition, ReadsEveryKindOfValue) {
  // The object mixes both spellings, such as `minWidth` and `max-height`, and repeats `userAgent`
  // with the same text, which must not be refused.
  const WindowDefinition d = window_definition_from_json_text(R"({
    "label": "second", "create": false, "url": "https://example.com/x", "userAgent": "UA",
    "x": 10, "y": 20.5, "width": 1024, "minWidth": 300, "max-height": 2000,
    "preventOverflow": {"width": 8, "height": 4}, "title": "T", "theme": "dark",
    "titleBarStyle": "Overlay", "trafficLightPosition": {"x": 1, "y": 2},
    "windowEffects": {"effects": ["mica"], "radius": 4, "color": "#102030"},
    "parent": "main", "proxy-url": "http://proxy.local:3128", "devtools": false,
    "backgroundColor": [1, 2, 3], "backgroundThrottling": "suspend",
    "dataStoreIdentifier": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255],
    "scrollBarStyle": "fluentOverlay", "windowClassname": "TessaryWnd", "userAgent": "UA"
  })");
  EXPECT_EQ(d.label, "second");
  EXPECT_FALSE(d.create);
  EXPECT_EQ(d.url, (StartAddress{Kind::External, "https://example.com/x"}));
  EXPECT_EQ(d.x, 10);
  // The fraction must survive, so positions cannot be read as integers.
  EXPECT_EQ(d.y, 20.5);
  EXPECT_EQ(d.min_width, 300);
  EXPECT_EQ(d.max_height, 2000);
  EXPECT_EQ(d.prevent_overflow, PreventOverflow(OverflowMargin{8, 4}));
  EXPECT_EQ(d.theme, Theme::Dark);
  EXPECT_EQ(d.title_bar_style, TitleBarStyle::Overlay);
  EXPECT_EQ(d.traffic_light_position, (LogicalPosition{1, 2}));
  ASSERT_TRUE(d.window_effects);
  EXPECT_EQ(d.window_effects->effects, std::vector<std::string>{"mica"});
  // Six hex digits carry no alpha, so it is filled in as 255; the array form of `backgroundColor`
  // with three numbers gets the same.
  EXPECT_EQ(d.window_effects->color, (Color{0x10, 0x20, 0x30, 255}));
  // The proxy address is normalised too, which adds the final slash that the input lacks.
  EXPECT_EQ(d.proxy_url, "http://proxy.local:3128/");
  EXPECT_EQ(d.devtools, false);
  EXPECT_EQ(d.background_color, (Color{1, 2, 3, 255}));
  EXPECT_EQ(d.background_throttling, BackgroundThrottling::Suspend);
  // Index 15 is the last of the 16 bytes, and 255 is the largest value a byte can hold.
  EXPECT_EQ((*d.data_store_identifier)[15], 255);
  EXPECT_EQ(d.scroll_bar_style, ScrollBarStyle::FluentOverlay);
  EXPECT_EQ(d.window_classname, "TessaryWnd");
}

TEST(WindowDefinition, EveryCamelCaseKeyHasItsHyphenatedAliasExceptWindowClassname) {
  // Adding or removing a setting changes this number, so the count has to be updated together with
  // the key list.
  ASSERT_EQ(window_definition_keys().size(), 61u);
  EXPECT_EQ(hyphenated_key("visibleOnAllWorkspaces"), "visible-on-all-workspaces");
  for (std::string_view key : window_definition_keys()) {
    const std::string alias = hyphenated_key(key);
    // A key without capitals, such as `width`, is its own alias and has no second spelling to
    // test.
    if (alias == key) continue;
    // A value no setting accepts: the error must name the spelling that was used.
    const Json object = {{alias, Json::array({Json::array()})}};
    // Here the hyphenated form is just an unknown key. Unknown keys are ignored, so even the
    // nested array raises no error.
    if (key == "windowClassname") {
      EXPECT_NO_THROW(window_definition_from_json(object)) << "alias must not exist: " << alias;
      continue;
    }
    try {
      window_definition_from_json(object);
      ADD_FAILURE() << alias << " accepted a nested array";
    } catch (const WindowDefinitionError& e) {
      // The backquotes make the search match the whole name, so an error that quotes the camel
      // case key does not pass.
      EXPECT_NE(std::string(e.what()).find("`" + alias + "`"), std::string::npos) << e.what();
    }
  }
  const WindowDefinition d =
      window_definition_from_json_text(R"({"min-width": 5, "always-on-top": true})");
  EXPECT_EQ(d.min_width, 5);
  EXPECT_TRUE(d.always_on_top);
}

TEST(WindowDefinition, RefusesBadInputWithATextNamingTheKey) {
  struct Case {
    const char* json;
    const char* expected;
  };
  // Each expected text is only a part of the message. Nested values are named by their path, as in
  // `backgroundColor[2]`, where 300 lies above the limit of 255. The number `1e999` is too large
  // for a double and is reported as malformed JSON. A null `title` is refused because that setting
  // is not optional, unlike `minWidth` in the next test.
  const Case cases[] = {
      {R"({"width": "800"})", "`width` must be a number, got string"},
      {R"({"center": 1})", "`center` must be true or false, got number"},
      {R"({"title": null})", "`title` must be a string, got null"},
      {R"({"url": 5})", "`url` must be a string"},
      {R"({"theme": "blue"})", "`theme` must be one of \"light\", \"dark\", got \"blue\""},
      {R"({"preventOverflow": {"width": -1, "height": 2}})", "`preventOverflow.width`"},
      {R"({"backgroundColor": "#12"})", "`backgroundColor` is not a colour"},
      {R"({"backgroundColor": [1, 2, 300]})", "`backgroundColor[2]` must be an integer 0-255"},
      {R"({"dataStoreIdentifier": [1, 2]})", "`dataStoreIdentifier` must be an array of 16 bytes"},
      {R"({"proxyUrl": "not a url"})", "`proxyUrl` must be an absolute URL"},
      {R"({"windowEffects": {"effects": [1]}})", "`windowEffects.effects[0]` must be a string"},
      {R"({"minWidth": 1, "min-width": 2})", "both `minWidth` and `min-width` are given"},
      {R"({"width": 1e999})", "malformed JSON"},
      {R"([1, 2])", "expected a JSON object, got array"},
      {R"({"width": )", "malformed JSON"},
      {"", "malformed JSON"},
  };
  for (const Case& c : cases) {
    try {
      window_definition_from_json_text(c.json);
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const WindowDefinitionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
          << c.json << " -> " << e.what();
    }
  }
}

// A null leaves the optional setting unset, which equals never having given it, so the result
// matches the plain defaults.
TEST(WindowDefinition, NullClearsAnOptionalSettingAndUnknownKeysAreIgnored) {
  const WindowDefinition d =
      window_definition_from_json_text(R"({"minWidth": null, "theme": null, "futureKey": [1]})");
  EXPECT_EQ(d, WindowDefinition{});
}

TEST(WindowDefinition, DeeplyNestedJsonIsRefusedWithoutACrash) {
  // The brackets are balanced, so this is well-formed JSON and the refusal cannot come from a
  // syntax slip. At 100000 levels, code that calls itself once per level could run out of stack,
  // which would end the whole test run instead of throwing.
  const std::string deep =
      "{\"windowEffects\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_THROW(window_definition_from_json_text(deep), WindowDefinitionError);
}

}  // namespace
}  // namespace tessary
