#include "policy/find.h"

#include <windows.h>

FindKey FindKeyFor(const KeyStroke& key) {
  if (!key.down || key.alt || key.system_key) return FindKey::kNone;
  if (key.ctrl) return key.key_code == 'F' ? FindKey::kOpen : FindKey::kNone;
  if (key.key_code != VK_F3) return FindKey::kNone;
  return key.shift ? FindKey::kPrevious : FindKey::kNext;
}

void FindTally::Take(int new_active, int new_count, bool whole) {
  if (new_active >= 0) active = new_active;
  if (new_count >= 0) count = new_count;
  counted = counted || whole;
}

std::wstring FindStatusText(const FindTally& tally) {
  if (!tally.counted) return std::wstring();
  if (tally.count <= 0) return L"0 of 0";
  return std::to_wstring(tally.active) + L" of " + std::to_wstring(tally.count);
}
