// What the reader keeps of the engine's context menu.
#pragma once

#include <cstddef>
#include <vector>

// One entry of the engine's context menu, as the filter sees it.
struct MenuEntry {
  int command_id;
  bool separator;
};

// Whether the reader keeps an entry of this command: the edit commands
// (undo to select all), Print and the spelling entries. Back, Forward,
// Reload and View source leave the book or show its insides.
bool IsKeptMenuCommand(int command_id);

// The indices of the entries that stay, in order: the kept commands, and a
// separator only between two of them, one for a run of several.
std::vector<size_t> KeptMenuEntries(const std::vector<MenuEntry>& entries);
