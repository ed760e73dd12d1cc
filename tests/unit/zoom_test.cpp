// The reader's zoom steps and their levels.
#include <gtest/gtest.h>

#include <cmath>

#include "policy/zoom.h"

namespace {

TEST(ZoomSteps, BrowserFactorsHeldAtTheEnds) {
  int step = kNormalZoom;
  EXPECT_EQ(ZoomLevel(step), 0.0);
  const int up[] = {110, 125, 150, 175, 200, 250, 300, 400, 500, 500};
  for (int percent : up) {
    step = NextZoomStep(step, ZoomKey::kIn);
    EXPECT_EQ(ZoomPercent(step), percent);
    // The engine's factor is 1.2 to the power of the level.
    EXPECT_NEAR(std::pow(1.2, ZoomLevel(step)), percent / 100.0, 1e-12);
  }
  step = NextZoomStep(step, ZoomKey::kReset);
  EXPECT_EQ(ZoomPercent(step), 100);
  const int down[] = {90, 75, 67, 50, 33, 25, 25};
  for (int percent : down) {
    step = NextZoomStep(step, ZoomKey::kOut);
    EXPECT_EQ(ZoomPercent(step), percent);
  }
  EXPECT_EQ(NextZoomStep(step, ZoomKey::kNone), step);
}

}  // namespace
