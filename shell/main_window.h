// The viewer's main window (class TfrmMain): the browser view showing the
// publication, the full-screen hint, the key actions and the popup hand-off.
#pragma once

#include <windows.h>

#include "shell/page_events.h"  // WM_BROWSERPOPUP
// Posted when the page's renderer process has ended.
const UINT WM_PAGESTOPPED = WM_USER + 1011;
// Posted when the main frame's load has ended.
const UINT WM_PAGELOADED = WM_USER + 1012;

// The main window's class, by which another start of the viewer finds it.
extern const wchar_t kMainWindowClass[];

// Makes the main window, owned by owner, with its browser view and hint;
// throws EOSError when a window cannot be made.
HWND CreateMainWindow(HWND owner);

// Where the restored window goes: the layout's bounds where they lie
// within the work area; else as large as fits there, but not below the
// minimum, and centred in it.
RECT FitRestoredBounds(const RECT& design, const RECT& work_area, SIZE minimum);

// Has the window say so when the reader prints and no printer is installed,
// where the engine would show nothing; call once the engine is loaded.
void WatchPrinting(HWND hwnd);

// The reader's key, button or touch in the main window, as the GUI thread
// takes it from its queue and before the page has it.
void NoteReaderInput(HWND hwnd);

// Loads the publication, takes the caption from the title file and shows
// the window maximized; a title file that cannot be read is reported then.
void ShowMainWindow(HWND hwnd);
