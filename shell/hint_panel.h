// The hint that stands over the page's top-left corner for the first
// seconds: a cream panel with a silver outline, an information icon and the
// full-screen keys in blue.
#pragma once

#include <windows.h>

// Pixel bounds at 96 dots per inch, as left, top, width and height.
struct Bounds {
  int left, top, width, height;
};

// The bounds on a screen of dpi dots per inch: each figure scaled on its own.
RECT ScaledRect(const Bounds& bounds, int dpi);

// Makes the panel (class TPanel) on parent, on top of its siblings; throws
// EOSError when the window cannot be made.
HWND CreateHintPanel(HWND parent, int dpi);
