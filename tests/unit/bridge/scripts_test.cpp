/*
 * Checks the text of the scripts injected into a web view, from the encoding of the invoke key up
 * to the assembled list. Keys are Z85 text, values enter templates as JSON.parse calls, and the
 * templates become scripts whose order is fixed. The listing helper renders the post-message
 * script first and hands it to the assembly as an input, so tests can compare it with its place in
 * the list. Most script checks search for a telling fragment instead of comparing whole texts, so
 * rewording a script can break them without changing its behaviour.
 */
#include "bridge/scripts.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "bridge/template.hpp"
#include "bridge/z85.hpp"

namespace tessary::bridge {
namespace {

// Windows values shared by the script tests. They are positional, so their order must follow the
// fields of PlatformForms.
PlatformForms windows_forms() {
  return {"windows", "http://shell.localhost", "https://shell.localhost", "\\", ";", true};
}

// Z85 turns 4 bytes into 5 characters, so 8 bytes give 10. The second vector covers both ends of a
// group's range: four zero bytes give 00000 and four 0xFF bytes give %nSc0.
TEST(Z85, MatchesTheReferenceVectorBothWays) {
  const std::vector<std::uint8_t> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(bytes), "HelloWorld");
  EXPECT_EQ(z85_decode("HelloWorld"), bytes);
  const std::vector<std::uint8_t> extremes = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(z85_encode(extremes), "00000%nSc0");
  EXPECT_EQ(z85_decode("00000%nSc0"), extremes);
}

// Encoding needs a multiple of 4 bytes and decoding a multiple of 5 characters; the split literal
// has 9. The double quote is not in the alphabet.
TEST(Z85, RefusesLengthsOutsideWholeGroupsAndForeignCharacters) {
  EXPECT_FALSE(z85_encode(std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(
      z85_decode("Hello"
                 "Worl"));
  EXPECT_FALSE(z85_decode("Hell\""));
  // The character # has the value 84, so five of them make 85^5 - 1 = 4437053124, which does not
  // fit in 32 bits although each character is valid.
  EXPECT_FALSE(z85_decode("#####"));  // above 2^32 - 1
}

TEST(InvokeKey, IsTwentyZ85CharactersAndFreshEachTime) {
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    const std::string key = generate_invoke_key();
    // 16 random bytes are four groups of 4, which gives 4 * 5 = 20 characters.
    ASSERT_EQ(key.size(), 20u);
    const auto decoded = z85_decode(key);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 16u);
    keys.insert(key);
  }
  // The set drops duplicates, so a repeated key would leave fewer than 8 entries.
  EXPECT_EQ(keys.size(), 8u);
}

TEST(Template, ValuesAreJsonParseCallsWithBackslashAndQuoteEscaped) {
  // Two layers of escaping are at work. JSON doubles the backslash, then the single-quoted
  // JavaScript literal escapes each of those two again and also the apostrophe, so one backslash
  // ends up as four.
  EXPECT_EQ(template_value("it's a\\b"), R"(JSON.parse('"it\'s a\\\\b"'))");
  EXPECT_EQ(template_value({{"pattern", "brownfield"}}),
            R"(JSON.parse('{"pattern":"brownfield"}'))");
  // Invalid UTF-8 cannot make rendering fail.
  EXPECT_EQ(template_value(std::string("\xFF")), "JSON.parse('\"\xEF\xBF\xBD\"')");
}

TEST(Template, ReplacesEveryOccurrenceInOnePass) {
  // A placeholder without a value stays in the text, and a value without a placeholder is ignored.
  const std::string out = render_template(
      "a __TEMPLATE_x__ b __RAW_y__ c __TEMPLATE_x__ __TEMPLATE_unused__ __",
      {{"__TEMPLATE_x__", "X"}, {"__RAW_y__", "__TEMPLATE_x__"}, {"__RAW_z__", "Z"}});
  // Text inserted for one placeholder is not searched for another.
  EXPECT_EQ(out, "a X b __TEMPLATE_x__ c X __TEMPLATE_unused__ __");
}

struct Listing {
  std::vector<BridgeScript> scripts;
  std::string post_message;
};

Listing listing(bool freeze, std::string window = "main", std::string webview = "main") {
  BridgeScriptInputs in;
  in.forms = windows_forms();
  in.post_message_script = render_post_message_script("abcdefghij0123456789", in.forms);
  in.freeze_prototype = freeze;
  in.window_label = std::move(window);
  in.webview_label = std::move(webview);
  // The two empty entries at the end have to be dropped by the assembly, which is why the list has
  // four module scripts and not six.
  in.module_scripts = {path_module_script(in.forms),
                       event_module_script(),
                       window_module_script(in.forms),
                       webview_module_script(in.forms),
                       "",
                       ""};
  return {assemble_bridge_scripts(in), in.post_message_script};
}

TEST(BridgeScripts, ListHasTheFixedOrderAndNoPlaceholderLeft) {
  const Listing list = listing(false);
  // This must be an ASSERT, because the lines below index up to element 7.
  ASSERT_EQ(list.scripts.size(), 8u);  // bootstrap, post-message, metadata, bundle, 4 modules
  EXPECT_NE(list.scripts[0].text.find("isShell"), std::string::npos);
  EXPECT_EQ(list.scripts[1].text, list.post_message);
  EXPECT_NE(list.scripts[2].text.find("currentWebview"), std::string::npos);
  EXPECT_NE(list.scripts[3].text.find("__SHELL_PATTERN__"), std::string::npos);
  EXPECT_NE(list.scripts[4].text.find("plugins, 'path'"), std::string::npos);
  EXPECT_NE(list.scripts[5].text.find("__SHELL_EVENT_PLUGIN_INTERNALS__"), std::string::npos);
  EXPECT_NE(list.scripts[6].text.find("data-shell-drag-region"), std::string::npos);
  EXPECT_NE(list.scripts[7].text.find("internal_toggle_devtools"), std::string::npos);
  // Matches any leftover placeholder of either kind, provided its name has only lower-case letters
  // and underscores.
  const std::regex placeholder("__(TEMPLATE|RAW)_[a-z_]+__");
  for (std::size_t i = 0; i < list.scripts.size(); ++i) {
    const auto& script = list.scripts[i];
    EXPECT_TRUE(script.main_frame_only);
    EXPECT_FALSE(std::regex_search(script.text, placeholder)) << "script " << i;
    // Module scripts start at index 4. Each is wrapped in a function that runs at once, so its
    // declarations do not become globals of the page.
    if (i >= 4) {
      EXPECT_TRUE(script.text.starts_with("(function () { ")) << i;
      EXPECT_TRUE(script.text.ends_with(" })();")) << i;
    }
  }
}

TEST(BridgeScripts, FreezePrototypeOnlyWhenSet) {
  EXPECT_EQ(listing(false).scripts[3].text.find("Object.freeze(Object.prototype)"),
            std::string::npos);
  EXPECT_NE(listing(true).scripts[3].text.find("Object.freeze(Object.prototype)"),
            std::string::npos);
}

TEST(BridgeScripts, LabelsAreJsonStringLiterals) {
  // Labels are written as double-quoted literals without JSON.parse, so the double quote is
  // escaped while the apostrophe and the closing tag pass through unchanged.
  const std::string metadata = listing(false, "w'\"in", "view</script>").scripts[2].text;
  EXPECT_NE(metadata.find(R"(currentWindow: { label: "w'\"in" })"), std::string::npos);
  EXPECT_NE(metadata.find(R"(currentWebview: { label: "view</script>" })"), std::string::npos);
}

TEST(BridgeScripts, InvokeKeyAppearsOnlyInItsClosureConstant) {
  const std::string text = listing(false).post_message;
  const std::string literal = "const invokeKey = JSON.parse('\"abcdefghij0123456789\"')";
  const auto at = text.find(literal);
  ASSERT_NE(at, std::string::npos);
  // The search starts just past the constant, so any later copy of the key fails the test.
  EXPECT_EQ(text.find("abcdefghij0123456789", at + literal.size()), std::string::npos);
}

TEST(BridgeScripts, WebMessageScriptFollowsThePlatform) {
  EXPECT_NE(web_message_script(windows_forms()).find("window.chrome.webview"), std::string::npos);
  PlatformForms linux_forms{"linux", "shell://localhost", "shell://localhost", "/", ":", false};
  const std::string linux_script = web_message_script(linux_forms, "0123abcd");
  EXPECT_NE(linux_script.find("window.webkit.messageHandlers"), std::string::npos);
  EXPECT_NE(linux_script.find(".shellIpc"), std::string::npos);
  // The web view's token is written once, into a constant of the closure.
  const auto at = linux_script.find("const token = JSON.parse('\"0123abcd\"')");
  ASSERT_NE(at, std::string::npos);
  // The token starts 27 characters into the constant, so an offset of 30 lies inside it and the
  // search cannot find that first copy again.
  EXPECT_EQ(linux_script.find("0123abcd", at + 30), std::string::npos);
}

TEST(BridgeScripts, ListenScriptEmbedsItsValuesAsJsonParseCalls) {
  const std::string script = listen_script("a'b", 7, {{"kind", "Window"}, {"label", "main"}}, 99);
  EXPECT_NE(script.find(R"(const event = JSON.parse('"a\'b"'))"), std::string::npos);
  EXPECT_NE(script.find(R"(target: JSON.parse('{"kind":"Window","label":"main"}'))"),
            std::string::npos);
  // Numbers take the same route as strings, but their JSON text has no inner quotes, so the page
  // receives a number.
  EXPECT_NE(script.find("handlerId: JSON.parse('99')"), std::string::npos);
}

}  // namespace
}  // namespace tessary::bridge
