// The main window's plain logic: where the restored window goes.
#include <gtest/gtest.h>
#include <windows.h>

#include "shell/main_window.h"

namespace {

TEST(RestoredBounds, LayoutWhereItFitsElseShrunkAndCentred) {
  const RECT design = {342, 240, 342 + 928, 240 + 480};
  const SIZE minimum = {400, 300};
  const struct {
    RECT work;
    RECT expected;
  } cases[] = {
      {{0, 0, 1920, 1040}, design},
      {{0, 0, 1270, 720}, design},  // exactly
      {{0, 0, 1024, 728}, {48, 124, 48 + 928, 124 + 480}},
      {{0, 0, 800, 560}, {0, 40, 800, 520}},
      // A taskbar at the top or left, a monitor left of the primary one.
      {{0, 100, 1280, 1024}, design},
      {{400, 0, 1280, 1024}, {400, 272, 1280, 752}},
      {{-1024, 0, 0, 768}, {-976, 144, -976 + 928, 144 + 480}},
      // Smaller than the minimum: the minimum wins, centred.
      {{0, 0, 320, 240}, {-40, -30, 360, 270}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.work.left << "," << c.work.top << " " << c.work.right
                                    << "x" << c.work.bottom);
    const RECT r = FitRestoredBounds(design, c.work, minimum);
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{c.expected.left, c.expected.top, c.expected.right,
                                 c.expected.bottom}));
  }
}

}  // namespace
