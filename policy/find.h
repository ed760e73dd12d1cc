// Finding text in the page: the keys that open the find bar and step
// through the matches, and what the bar says of them.
#pragma once

#include <string>

#include "policy/zoom.h"

enum class FindKey {
  kNone,
  kOpen,      // Ctrl+F: the find bar, its text ready to type over
  kNext,      // F3, and Enter in the bar
  kPrevious,  // Shift+F3, and Shift+Enter in the bar
};

// What a key-down the page left does to the search: Ctrl+F opens the bar
// (Shift may be held; Alt may not, so AltGr keeps its characters); F3 and
// Shift+F3 step through the matches. Key-ups and characters do nothing.
FindKey FindKeyFor(const KeyStroke& key);

// What the engine has told of a search so far. It tells in pieces: a count
// or an active match of -1 leaves the one told before.
struct FindTally {
  int active = 0;
  int count = 0;
  bool counted = false;  // the count is whole

  void Take(int new_active, int new_count, bool whole);
};

// What the bar says of a search: "3 of 12" (the active match, the count);
// nothing before the engine has counted.
std::wstring FindStatusText(const FindTally& tally);
