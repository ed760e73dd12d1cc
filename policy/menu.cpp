#include "policy/menu.h"

namespace {

// The engine's command ids of the entries a reader keeps.
const int kUndo = 110;
const int kSelectAll = 116;
const int kPrint = 131;
const int kFirstSpelling = 200;     // the first spelling suggestion
const int kAddToDictionary = 206;  // the last spelling entry

}  // namespace

bool IsKeptMenuCommand(int command_id) {
  return (command_id >= kUndo && command_id <= kSelectAll) || command_id == kPrint ||
         (command_id >= kFirstSpelling && command_id <= kAddToDictionary);
}

std::vector<size_t> KeptMenuEntries(const std::vector<MenuEntry>& entries) {
  std::vector<size_t> kept;
  const size_t none = static_cast<size_t>(-1);
  size_t separator = none;  // waits for a kept command after it
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].separator) {
      if (!kept.empty() && separator == none) separator = i;
    } else if (IsKeptMenuCommand(entries[i].command_id)) {
      if (separator != none) kept.push_back(separator);
      separator = none;
      kept.push_back(i);
    }
  }
  return kept;
}
