#include <gtest/gtest.h>

#include "host/win32/policy/dpi_change.hpp"

namespace tessary::host {
namespace {

TEST(WinDpiChange, OnlyANormalWindowKeepsItsClientSizeElseTheSuggestionHolds) {
  const PhysicalRect suggested{1920, 40, 2400, 1500};
  const PhysicalSize kept{1516, 939};
  EXPECT_EQ(dpi_change_rect(WindowShow::Normal, suggested, kept),
            (PhysicalRect{1920, 40, 1516, 939}));
  // A maximized window's client area is the whole monitor and a minimized one's is empty:
  // neither is the size the window is restored to.
  EXPECT_EQ(dpi_change_rect(WindowShow::Maximized, suggested, kept), suggested);
  EXPECT_EQ(dpi_change_rect(WindowShow::Minimized, suggested, PhysicalSize{}), suggested);
  EXPECT_TRUE(dpi_change_keeps_client(WindowShow::Normal));
  EXPECT_FALSE(dpi_change_keeps_client(WindowShow::Maximized));
  EXPECT_FALSE(dpi_change_keeps_client(WindowShow::Minimized));
}

}  // namespace
}  // namespace tessary::host
