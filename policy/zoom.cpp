#include "policy/zoom.h"

#include <windows.h>

#include <cmath>

namespace {

const int kPercent[kZoomSteps] = {25,  33,  50,  67,  75,  90,  100, 110,
                                  125, 150, 175, 200, 250, 300, 400, 500};
static_assert(kNormalZoom >= 0 && kNormalZoom < kZoomSteps, "100 percent is a step");

}  // namespace

int ZoomPercent(int step) { return kPercent[step]; }

double ZoomLevel(int step) { return std::log(kPercent[step] / 100.0) / std::log(1.2); }

ZoomKey ZoomKeyFor(const KeyStroke& key) {
  if (!key.down || !key.ctrl || key.alt || key.system_key) return ZoomKey::kNone;
  switch (key.key_code) {
    case VK_OEM_PLUS:
    case VK_ADD:
      return ZoomKey::kIn;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
      return ZoomKey::kOut;
    case '0':
    case VK_NUMPAD0:
      return ZoomKey::kReset;
  }
  return ZoomKey::kNone;
}

int NextZoomStep(int step, ZoomKey key) {
  switch (key) {
    case ZoomKey::kIn:
      return step + 1 < kZoomSteps ? step + 1 : step;
    case ZoomKey::kOut:
      return step > 0 ? step - 1 : step;
    case ZoomKey::kReset:
      return kNormalZoom;
    case ZoomKey::kNone:
      break;
  }
  return step;
}
