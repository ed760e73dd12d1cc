// The find bar: a small window over the top right corner of the page, with
// the text to find and what the search found ("3 of 12"). It is a window of
// its own, owned by the main window, since under Wine no window beside the
// engine's can cover them; it keeps to the corner as the main window moves.
#pragma once

#include <windows.h>

#include <string>

// Posted to the owner for what the reader does in the bar; wparam holds a
// FindBarEvent.
const UINT WM_FINDBAR = WM_APP + 30;
// Posted to the owner for a zoom key in the bar; wparam holds the ZoomKey.
const UINT WM_ZOOMKEY = WM_APP + 31;

enum class FindBarEvent {
  kTextChanged,  // find as the reader types
  kNext,         // Enter, F3
  kPrevious,     // Shift+Enter, Shift+F3
  kClose,        // Esc
};

// Makes the bar (class TFindBar), hidden, owned by owner; throws EOSError
// when a window cannot be made.
HWND CreateFindBar(HWND owner, int dpi);

// Shows the bar in its corner with its text selected, ready to type over,
// and gives it the keyboard.
void ShowFindBar(HWND bar);
void HideFindBar(HWND bar);
bool FindBarShown(HWND bar);
// Puts the bar back in the corner of its owner's client area.
void PlaceFindBar(HWND bar);

std::wstring FindBarText(HWND bar);
void SetFindBarStatus(HWND bar, const std::wstring& status);
