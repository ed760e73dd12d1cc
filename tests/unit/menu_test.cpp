// What the reader keeps of the engine's context menu.
#include <gtest/gtest.h>

#include <vector>

#include "policy/menu.h"

namespace {

const int kSep = -1;  // a separator in the tables below

std::vector<MenuEntry> Entries(const std::vector<int>& ids) {
  std::vector<MenuEntry> entries;
  for (const int id : ids) entries.push_back({id, id == kSep});
  return entries;
}

TEST(MenuFilter, KeptEntries) {
  const struct {
    const char* name;
    std::vector<int> ids;
    std::vector<size_t> kept;
  } cases[] = {
      {"page", {100, 101, kSep, 131, 132}, {3}},
      {"selection", {113}, {0}},
      {"editable", {110, 111, kSep, 112, 113, 114, 115, kSep, 116}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"spelling", {200, 201, kSep, 206, kSep, 110}, {0, 1, 2, 3, 4, 5}},
      {"no suggestions", {205, kSep, 113}, {0, 1, 2}},
      {"doubled separators", {113, kSep, kSep, 100, kSep, 131}, {0, 1, 5}},
      {"separators at the ends", {kSep, 113, kSep}, {1}},
      {"nothing kept", {100, 101, kSep, 102, 132}, {}},
      {"custom entries", {220, kSep, 250, 26500}, {}},
      {"empty", {}, {}},
      {"the bounds", {109, 110, 116, 117, 130, 131, 132, 199, 200, 206, 207}, {1, 2, 5, 8, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeptMenuEntries(Entries(c.ids)), c.kept);
  }
}

}  // namespace
