/*
 * Checks the rules that turn window settings and JSON values into Win32 style bits, cursor ids,
 * colours, progress states, backdrops and rectangles. Window settings pass through two steps, from
 * definition to flags and from flags to bits; backdrops do too, from JSON to a list of names and
 * from names to a type. Refusal takes several forms that callers must tell apart: malformed
 * progress, effects or size limits throw std::invalid_argument, a cursor or backdrop Windows
 * cannot give throws UnsupportedOnWindows, and a bad colour or edge name yields nullopt.
 */
#include "host/win32/policy/win_window_style.hpp"

#include <gtest/gtest.h>

namespace tessary::host {
namespace {

// Win32 values, written out here independently of the code under test.
constexpr std::uint32_t WS_POPUP = 0x80000000u, WS_CAPTION = 0x00C00000u, WS_SYSMENU = 0x00080000u,
                        WS_THICKFRAME = 0x00040000u, WS_MINIMIZEBOX = 0x00020000u,
                        WS_MAXIMIZEBOX = 0x00010000u, WS_CLIPCHILDREN = 0x02000000u,
                        WS_OVERLAPPEDWINDOW = 0x00CF0000u;
constexpr std::uint32_t WS_EX_TOPMOST = 0x8u, WS_EX_NOACTIVATE = 0x08000000u,
                        WS_EX_LAYERED = 0x80000u, WS_EX_TRANSPARENT = 0x20u;

TEST(WinWindowStyle, BitsFromSettings) {
  struct Case {
    WindowStyleFlags flags;
    std::uint32_t style;
    std::uint32_t ex_style;
  };
  // The default flags describe an ordinary window, so each variant below changes only what it is
  // about.
  WindowStyleFlags plain;
  WindowStyleFlags fixed = plain;
  // A window of fixed size loses its maximize box as well as its sizing frame, although
  // maximizable is still true.
  fixed.resizable = false;
  WindowStyleFlags no_max = plain;
  no_max.maximizable = false;
  WindowStyleFlags no_min = plain;
  no_min.minimizable = false;
  WindowStyleFlags borderless = plain;
  // Without decorations WS_POPUP takes the place of WS_CAPTION, but the sizing frame and the box
  // bits stay, as the window is still resizable.
  borderless.decorations = false;
  WindowStyleFlags passive = plain;
  // Three flags are set together and four extended bits are expected, since letting the cursor
  // through takes both WS_EX_LAYERED and WS_EX_TRANSPARENT. The ordinary style does not change.
  passive.focusable = false;
  passive.always_on_top = true;
  passive.ignore_cursor_events = true;
  for (const Case& c : std::vector<Case>{
           {plain, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0},
           {fixed, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, 0},
           {no_max, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN, 0},
           {no_min, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN, 0},
           {borderless,
            WS_POPUP | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                WS_CLIPCHILDREN,
            0},
           {passive, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
            WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT},
       }) {
    const WindowStyleBits bits = window_style_bits(c.flags);
    EXPECT_EQ(bits.style, c.style) << std::hex << bits.style;
    EXPECT_EQ(bits.ex_style, c.ex_style) << std::hex << bits.ex_style;
    // Every bit decided here is one a later change replaces.
    EXPECT_EQ(bits.style & ~(kManagedStyle | WS_CLIPCHILDREN), 0u);
    // The topmost bit is let through outside the managed mask; Win32 changes it on a live window
    // through SetWindowPos, not by writing the style.
    EXPECT_EQ(bits.ex_style & ~(kManagedExStyle | WS_EX_TOPMOST), 0u);
  }

  // Only three settings differ from their defaults here; resizable is checked as well, to show
  // that an untouched setting keeps its default of true.
  WindowDefinition d;
  d.focusable = false;
  d.maximizable = false;
  d.always_on_top = true;
  const WindowStyleFlags flags = window_style_flags(d);
  EXPECT_FALSE(flags.focusable);
  EXPECT_FALSE(flags.maximizable);
  EXPECT_TRUE(flags.always_on_top);
  EXPECT_TRUE(flags.resizable);
}

TEST(WinWindowStyle, CursorIds) {
  const std::uint16_t IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_HAND = 32649, IDC_SIZENWSE = 32642,
                      IDC_SIZENESW = 32643, IDC_SIZEWE = 32644, IDC_SIZENS = 32645, IDC_NO = 32648,
                      IDC_APPSTARTING = 32650;
  // Case, hyphens and underscores do not matter in a name, so colResize, ns_resize and nesw-resize
  // are all understood.
  for (const auto& [name, id] : std::vector<std::pair<std::string, std::uint16_t>>{
           {"default", IDC_ARROW},
           {"Text", IDC_IBEAM},
           {"pointer", IDC_HAND},
           {"hand", IDC_HAND},
           {"nwseResize", IDC_SIZENWSE},
           {"nesw-resize", IDC_SIZENESW},
           {"ew-resize", IDC_SIZEWE},
           {"colResize", IDC_SIZEWE},
           {"ns_resize", IDC_SIZENS},
           {"not-allowed", IDC_NO},
           {"progress", IDC_APPSTARTING},
       }) {
    EXPECT_EQ(cursor_id(name), id) << name;
  }
  // Only hyphens and underscores are forgiven: a space or an exclamation mark makes the name
  // unknown, and an unknown name throws instead of falling back to the arrow.
  for (const char* unknown : {"", "zoomIn", "pointer!", "default text"}) {
    EXPECT_THROW(cursor_id(unknown), UnsupportedOnWindows) << unknown;
  }
}

TEST(WinWindowStyle, Colours) {
  // A COLORREF is laid out as 0x00BBGGRR, so red 0x12 ends up in the lowest byte and the alpha
  // 0x78 is dropped.
  EXPECT_EQ(colorref({0x12, 0x34, 0x56, 0x78}), 0x563412u);
  // A missing alpha means opaque.
  EXPECT_EQ(color_value(Json::parse("[1, 2, 3]")), (Color{1, 2, 3, 255}));
  EXPECT_EQ(color_value(Json::parse("[1, 2, 3, 0]")), (Color{1, 2, 3, 0}));
  // Channels are not clamped or rounded: 256, -2 and 2.5 each make the whole colour invalid.
  for (const char* bad : {"null", "[1, 2]", "[1, 2, 3, 4, 5]", "[1, 2, 256]", "[1, -2, 3]",
                          "[1, 2.5, 3]", "\"red\""}) {
    EXPECT_EQ(color_value(Json::parse(bad)), std::nullopt) << bad;
  }
  // The web view background is either fully transparent or fully opaque, so any alpha above 0,
  // even 1, becomes 255.
  EXPECT_EQ(webview_background({9, 8, 7, 0}), (Color{9, 8, 7, 0}));
  EXPECT_EQ(webview_background({9, 8, 7, 1}), (Color{9, 8, 7, 255}));
  EXPECT_EQ(webview_background({9, 8, 7, 255}), (Color{9, 8, 7, 255}));
}

TEST(WinWindowStyle, TaskbarProgress) {
  // TBPF_NOPROGRESS 0, INDETERMINATE 1, NORMAL 2, ERROR 4, PAUSED 8.
  struct Case {
    const char* value;
    std::uint32_t state;
    std::optional<std::uint64_t> progress;
  };
  // Progress without a status counts as normal, and normal without progress starts at 0. Values
  // are rounded, 12.6 to 13, and capped, 140 to 100. The states none and indeterminate carry no
  // value, even when one is given.
  for (const Case& c : std::vector<Case>{
           {"null", 0, std::nullopt},
           {"{}", 0, std::nullopt},
           {R"({"status": "none", "progress": 40})", 0, std::nullopt},
           {R"({"progress": 40})", 2, 40},
           {R"({"status": "normal"})", 2, 0},
           {R"({"status": "Normal", "progress": 140})", 2, 100},
           {R"({"status": "paused", "progress": 12.6})", 8, 13},
           {R"({"status": "error", "progress": 99})", 4, 99},
           {R"({"status": "indeterminate", "progress": 50})", 1, std::nullopt},
       }) {
    const TaskbarProgress p = taskbar_progress(Json::parse(c.value));
    EXPECT_EQ(p.state, c.state) << c.value;
    EXPECT_EQ(p.progress, c.progress) << c.value;
  }
  // Too large a value is capped, but a negative one is an error, as is a number sent as a string.
  for (const char* bad : {R"({"status": "busy"})", R"({"progress": -1})", R"({"progress": "5"})",
                          R"({"status": 2})", "[]", "7"}) {
    EXPECT_THROW(taskbar_progress(Json::parse(bad)), std::invalid_argument) << bad;
  }
}

TEST(WinWindowStyle, Backdrops) {
  const std::uint32_t win11 = 22631;
  const auto effects = [](std::vector<std::string> names) {
    WindowEffects e;
    e.effects = std::move(names);
    return e;
  };
  // The types are DWM's system backdrop values: 1 none, 2 Mica, 3 Acrylic, 4 tabbed. An empty list
  // asks for removal.
  EXPECT_EQ(backdrop_for(effects({}), win11).type, 1u);
  EXPECT_EQ(backdrop_for(effects({}), 19045).type, 1u);  // removing needs no support
  EXPECT_EQ(backdrop_for(effects({"mica"}), win11).type, 2u);
  EXPECT_EQ(backdrop_for(effects({"acrylic"}), win11).type, 3u);
  // Build 22621 is accepted and 22000 is refused below, so both sides of the support limit are
  // covered.
  EXPECT_EQ(backdrop_for(effects({"tabbed"}), 22621).type, 4u);
  // The Dark or Light ending sets the theme and leaves the backdrop type as it is.
  const Backdrop dark = backdrop_for(effects({"micaDark"}), win11);
  EXPECT_EQ(dark.type, 2u);
  EXPECT_EQ(dark.theme, Theme::Dark);
  EXPECT_EQ(backdrop_for(effects({"tabbedLight"}), win11).theme, Theme::Light);
  // Effects of other systems in the same list are passed over.
  EXPECT_EQ(backdrop_for(effects({"sidebar", "hudWindow", "acrylic", "mica"}), win11).type, 3u);
  // Names that are all unusable here throw; treating them like an empty list would silently remove
  // the backdrop.
  EXPECT_THROW(backdrop_for(effects({"sidebar"}), win11), UnsupportedOnWindows);
  EXPECT_THROW(backdrop_for(effects({"mica"}), 22000), UnsupportedOnWindows);

  // Parsing keeps every name in order, even one that may not be supported; choosing among them is
  // left to backdrop_for, which takes the first it can use.
  EXPECT_EQ(effects_value(Json::parse(R"({"effects": ["mica", "blur"], "radius": 3})")).effects,
            (std::vector<std::string>{"mica", "blur"}));
  // JSON null gives an empty list, which backdrop_for then reads as removal.
  EXPECT_TRUE(effects_value(nullptr).effects.empty());
  EXPECT_THROW(effects_value(Json::parse(R"({"effects": [1]})")), std::invalid_argument);
  EXPECT_THROW(effects_value(Json::parse(R"({"effects": "mica"})")), std::invalid_argument);
}

TEST(WinWindowStyle, ResizeEdges) {
  // HTLEFT 10 ... HTBOTTOMRIGHT 17.
  for (const auto& [name, code] :
       std::vector<std::pair<std::string, std::uint32_t>>{{"west", 10},
                                                          {"East", 11},
                                                          {"north", 12},
                                                          {"northwest", 13},
                                                          {"NorthEast", 14},
                                                          {"south", 15},
                                                          {"southwest", 16},
                                                          {"southeast", 17}}) {
    EXPECT_EQ(resize_hit_test(name), code) << name;
  }
  // An unknown edge gives no code instead of throwing.
  EXPECT_EQ(resize_hit_test("up"), std::nullopt);
}

TEST(WinWindowStyle, SizeConstraints) {
  const SizeLimits both = size_constraints_value(
      Json::parse(R"({"minWidth": 400, "minHeight": 300, "maxWidth": 1200, "maxHeight": 900})"));
  EXPECT_EQ(both.min, (LogicalSize{400, 300}));
  EXPECT_EQ(both.max, (LogicalSize{1200, 900}));
  const SizeLimits one = size_constraints_value(Json::parse(R"({"minHeight": 300,
                                                                "maxWidth": null})"));
  // The missing half of a minimum becomes 0, which limits nothing, and a null entry counts as
  // missing.
  EXPECT_EQ(one.min, (LogicalSize{0, 300}));
  EXPECT_EQ(one.max, std::nullopt);
  const SizeLimits wide = size_constraints_value(Json::parse(R"({"maxWidth": 500})"));
  ASSERT_TRUE(wide.max);
  EXPECT_EQ(wide.max->width, 500);
  // The missing half of a maximum must be huge, because 0 would squash the window. Only a lower
  // bound is checked, so the exact number may change.
  EXPECT_GE(wide.max->height, 100000);
  EXPECT_EQ(size_constraints_value(nullptr), SizeLimits{});
  for (const char* bad : {R"({"minWidth": -1})", R"({"maxHeight": "9"})", "[400, 300]"}) {
    EXPECT_THROW(size_constraints_value(Json::parse(bad)), std::invalid_argument) << bad;
  }
}

// Rectangles are left, top, width and height. On the monitor to the left, the right edge is -1280
// + 1280 = 0, so a frame 800 wide has to start at -800.
TEST(WinWindowStyle, KeepWithinWorkArea) {
  const PhysicalRect area{0, 0, 1920, 1040};
  struct Case {
    PhysicalRect frame;
    PhysicalSize margin;
    PhysicalRect expected;
  };
  // A frame is shrunk first if need be, then moved: 1920 - 800 = 1120 and 1040 - 600 = 440. The
  // margin comes off the right and bottom only, giving 1100 and 400, while a frame at the origin
  // stays there.
  for (const Case& c : std::vector<Case>{
           {{100, 100, 800, 600}, {0, 0}, {100, 100, 800, 600}},      // already inside
           {{1500, 800, 800, 600}, {0, 0}, {1120, 440, 800, 600}},    // pulled back in
           {{-50, -20, 800, 600}, {0, 0}, {0, 0, 800, 600}},          // off the top-left
           {{0, 0, 2500, 1200}, {0, 0}, {0, 0, 1920, 1040}},          // shrunk to the area
           {{1500, 800, 800, 600}, {20, 40}, {1100, 400, 800, 600}},  // with a margin
           {{0, 0, 2500, 1200}, {20, 40}, {0, 0, 1900, 1000}},
       }) {
    EXPECT_EQ(keep_within(c.frame, area, c.margin), c.expected)
        << c.frame.left << "," << c.frame.top;
  }
  // A work area that does not start at the origin (a second monitor on the left).
  EXPECT_EQ(keep_within({-100, 50, 800, 600}, {-1280, 0, 1280, 984}, {0, 0}),
            (PhysicalRect{-800, 50, 800, 600}));
}

TEST(WinWindowStyle, AutoResizedWebviewKeepsItsShare) {
  EXPECT_EQ(auto_resized({0, 0, 800, 600}, {800, 600}, {1600, 900}),
            (PhysicalRect{0, 0, 1600, 900}));
  // Position and size scale separately on each axis: half of 800 becomes half of 1000, and the
  // full height of 600 becomes 300.
  EXPECT_EQ(auto_resized({400, 0, 400, 600}, {800, 600}, {1000, 300}),
            (PhysicalRect{500, 0, 500, 300}));
  // A minimized window reports an empty client area: the bounds stay.
  EXPECT_EQ(auto_resized({10, 10, 100, 100}, {800, 600}, {0, 0}), (PhysicalRect{10, 10, 100, 100}));
  // An empty old client area leaves no ratio to scale by, so the bounds are kept instead of
  // dividing by zero.
  EXPECT_EQ(auto_resized({10, 10, 100, 100}, {0, 0}, {800, 600}), (PhysicalRect{10, 10, 100, 100}));
}

}  // namespace
}  // namespace tessary::host
