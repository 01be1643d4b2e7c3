#include <gtest/gtest.h>

#include <limits>

#include "host/window_geometry.hpp"

namespace tessary::host {
namespace {

TEST(GtkWindowGeometry, LimitsFromDefinitionAndClamping) {
  WindowDefinition d;
  d.min_width = 960;
  d.min_height = 640;
  const SizeLimits limits = size_limits(d);
  ASSERT_TRUE(limits.min);
  EXPECT_FALSE(limits.max);
  EXPECT_EQ(clamp_size({500, 300}, limits), (LogicalSize{960, 640}));
  EXPECT_EQ(clamp_size({1440, 900}, limits), (LogicalSize{1440, 900}));

  WindowDefinition only_max;
  only_max.max_width = 1000;
  const SizeLimits m = size_limits(only_max);
  EXPECT_EQ(clamp_size({2000, 5000}, m), (LogicalSize{1000, 5000}));
  // A minimum above the maximum wins rather than leaving an impossible size.
  EXPECT_EQ(clamp_size({10, 10}, SizeLimits{LogicalSize{800, 600}, LogicalSize{400, 300}}),
            (LogicalSize{800, 600}));
}

TEST(GtkWindowGeometry, PhysicalRoundingAndCentring) {
  EXPECT_EQ(to_physical(1440, 1.5), 2160u);
  EXPECT_EQ(to_physical(901, 1.25), 1126u);  // 1126.25
  EXPECT_EQ(to_physical(-5, 1), 0u);
  EXPECT_EQ(centred_position({1440, 900}, {0, 0}, {1920, 1080}), (PhysicalPosition{240, 90}));
  EXPECT_EQ(centred_position({1440, 900}, {1920, 30}, {1920, 1050}), (PhysicalPosition{2160, 105}));
  // Larger than the work area: pinned to its corner, never above or left of it.
  EXPECT_EQ(centred_position({3000, 2000}, {0, 30}, {1920, 1050}), (PhysicalPosition{0, 30}));
}

// The window module hands sizes and positions on untagged and physical: at scale 2 a page's
// logical 800 x 600 arrives as 1600 x 1200 and must come back out as 800 x 600, not 1600 x 1200.
TEST(GtkWindowGeometry, CommandValues) {
  const double scale = 2.0;
  struct Case {
    const char* json;
    std::optional<LogicalSize> expected;
  };
  const Case cases[] = {
      {R"({"width":1600,"height":1200})", LogicalSize{800, 600}},
      {R"({"type":"Logical","data":{"width":800,"height":600}})", LogicalSize{800, 600}},
      {R"({"type":"Physical","data":{"width":800,"height":600}})", LogicalSize{400, 300}},
      {R"({"Physical":{"width":800,"height":600}})", LogicalSize{400, 300}},
      {R"({"type":"Inches","data":{"width":1,"height":1}})", std::nullopt},
      {R"({"width":"800","height":600})", std::nullopt},
      {R"({"width":-1,"height":600})", std::nullopt},
      {R"({"width":1e300,"height":600})", std::nullopt},
      {R"([800,600])", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_size_value(Json::parse(c.json), scale), c.expected) << c.json;
  }
  EXPECT_EQ(parse_position_value(Json::parse(R"({"Physical":{"x":-100,"y":50}})"), scale),
            (LogicalPoint{-50, 25}));
  EXPECT_EQ(parse_position_value(Json::parse(R"({"x":300,"y":-40})"), scale),
            (LogicalPoint{150, -20}));
  EXPECT_FALSE(parse_position_value(Json::parse(R"({"x":1})"), scale));
}

}  // namespace
}  // namespace tessary::host
