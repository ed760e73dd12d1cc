// What the find bar says of a search as the engine tells it.
#include <gtest/gtest.h>

#include <string>

#include "policy/find.h"

namespace {

// The engine tells a search in pieces; -1 leaves what it told before.
TEST(FindStatus, WhatTheBarSaysAsTheEngineTells) {
  const struct {
    int active, count;
    bool whole;
    const wchar_t* says;
  } steps[] = {
      {1, -1, false, L""},         {-1, 12, false, L""}, {-1, 12, true, L"1 of 12"},
      {3, -1, true, L"3 of 12"},   {-1, -1, true, L"3 of 12"},
  };
  FindTally tally;
  for (const auto& s : steps) {
    tally.Take(s.active, s.count, s.whole);
    EXPECT_EQ(FindStatusText(tally), s.says);
  }
  FindTally none;
  none.Take(0, 0, true);
  EXPECT_EQ(FindStatusText(none), L"0 of 0");
}

}  // namespace
