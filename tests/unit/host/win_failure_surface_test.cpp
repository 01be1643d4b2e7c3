#include <gtest/gtest.h>

#include "host/win32/policy/failure_surface.hpp"

namespace tessary::host {
namespace {

TEST(WinFailureSurface, MessageEndsAboveTheCentredButton) {
  struct Case {
    int width, height, message_height;
    double scale;
    FailureSurfaceLayout layout;
  };
  for (const Case& c : std::vector<Case>{
           // The message ends 8 px above the middle, the button starts 8 px below it.
           {800, 600, 60, 1.0, {{24, 232, 752, 60}, {344, 308, 112, 32}}},
           // At 150 % every length scales.
           {1200, 900, 90, 1.5, {{36, 348, 1128, 90}, {516, 462, 168, 48}}},
           // Taller than the upper half: from the top, cut at the gap.
           {400, 200, 500, 1.0, {{24, 0, 352, 92}, {144, 108, 112, 32}}},
           // Too small for anything but the button.
           {50, 10, 40, 1.0, {{24, 0, 2, 0}, {-31, 13, 112, 32}}},
       }) {
    EXPECT_EQ(failure_surface_layout(c.width, c.height, c.message_height, c.scale), c.layout)
        << c.width << "x" << c.height << " at " << c.scale;
  }
}

TEST(WinFailureSurface, MessageWidthLeavesTheMargins) {
  EXPECT_EQ(failure_message_width(800, 1.0), 752);
  EXPECT_EQ(failure_message_width(800, 2.0), 704);
  EXPECT_EQ(failure_message_width(30, 1.0), 0);
}

}  // namespace
}  // namespace tessary::host
