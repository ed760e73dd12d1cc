// The page's zoom as the reader sets it with Ctrl and the plus, minus and 0
// keys: the steps browsers use, from 25 to 500 percent.
#pragma once

// A step of the zoom table; kNormalZoom is 100 percent.
const int kZoomSteps = 16;
const int kNormalZoom = 6;

// The step's factor in percent.
int ZoomPercent(int step);

// The engine's zoom level for a step: the logarithm of the factor to base
// 1.2, so 0 is 100 percent.
double ZoomLevel(int step);

enum class ZoomKey { kNone, kIn, kOut, kReset };

// A key as the engine reports it, as far as the page's keys of the viewer
// (the zoom, the search) care.
struct KeyStroke {
  bool down = false;  // a key-down, not a key-up or a character
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool system_key = false;
  int key_code = 0;  // the Windows virtual-key code
};

// What a key-down does to the zoom: Ctrl with plus (also "=", the plus key's
// own face on many layouts), minus or 0, on the main keys or the keypad.
// Shift may be held (Ctrl+plus needs it on many layouts); Alt may not, so
// AltGr (Ctrl+Alt) keeps its characters. Key-ups and characters do nothing.
ZoomKey ZoomKeyFor(const KeyStroke& key);

// The step after a zoom key, held within the table.
int NextZoomStep(int step, ZoomKey key);
