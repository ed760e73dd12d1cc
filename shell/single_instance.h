// One viewer per program folder: a second start in the same folder brings
// the running viewer's window to the front and ends, before it loads the
// engine.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// True when the program's arguments (without the program itself) carry the
// engine's process-type switch: the engine started this process as one of
// its sub-processes. Any of the engine's switch prefixes ("--", "-", "/")
// and any case count: a start taken for a sub-process by mistake only
// skips the check, while a sub-process taken for a viewer would end.
bool IsEngineSubprocess(const std::vector<std::wstring>& args);

// What a file system says makes a folder the same folder, whatever its path
// is spelled like: its volume and its index on that volume.
struct FolderIdentity {
  DWORD volume_serial = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
};

// The names of the session's objects that stand for one program folder: the
// mutex the running viewer holds, and the mapping where it tells its
// process id.
struct InstanceNames {
  std::wstring mutex;
  std::wstring owner;
};
InstanceNames InstanceNamesFor(const FolderIdentity& folder);

// What a start does next, given what it found of a viewer of its folder.
enum class StartStep {
  kStart,         // go on and load the engine
  kBringForward,  // show the running viewer's window and end
  kWait,          // look again shortly
};

struct RunningViewer {
  bool claimed = false;          // this start holds the mutex: it is the first
  bool window_found = false;     // the holder's main window is there and visible
  bool window_answers = false;   // and its thread answers messages
  DWORD waited_ms = 0;           // since this start first looked
};

// How long a start waits for the running viewer's window (being made, or
// unable to answer) before it starts on its own.
const DWORD kRunningViewerWaitMs = 5000;

StartStep NextStartStep(const RunningViewer& seen, DWORD wait_bound_ms);

// Called first thing by the entry. In the viewer role: claims the program
// folder for this process until it ends, or, when a viewer of the same
// folder runs already, restores its window and brings it to the front.
// True when this start has handed over and ends now, with exit code 0.
// Never throws: whatever fails here, the start goes on as it would alone.
bool HandOverToRunningViewer();
