// What the viewer makes of the engine's page events: the zoom keys and
// steps, and the titles the engine makes up for pages without one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/browser_view.h"
#include "engine/page_handlers.h"
#include "policy/find.h"
#include "policy/title.h"

namespace {

cef_key_event_t Key(cef_key_event_type_t type, int vk, uint32_t modifiers, int system = 0) {
  cef_key_event_t e = cef_key_event_t();
  e.type = type;
  e.windows_key_code = vk;
  e.modifiers = modifiers;
  e.is_system_key = system;
  return e;
}

// The page's keys the viewer takes once the page has left them: the zoom
// (Ctrl with plus, minus or 0) and the search (Ctrl+F, F3, Shift+F3).
TEST(PageKeys, ZoomAndFind) {
  const uint32_t ctrl = EVENTFLAG_CONTROL_DOWN;
  const uint32_t shift = EVENTFLAG_SHIFT_DOWN;
  const uint32_t alt = EVENTFLAG_ALT_DOWN;
  const ZoomKey none = ZoomKey::kNone;
  const FindKey no_find = FindKey::kNone;
  const struct {
    cef_key_event_t event;
    ZoomKey zoom;
    FindKey find;
  } cases[] = {
      {Key(KEYEVENT_RAWKEYDOWN, VK_OEM_PLUS, ctrl), ZoomKey::kIn, no_find},          // Ctrl+=
      {Key(KEYEVENT_RAWKEYDOWN, VK_OEM_PLUS, ctrl | shift), ZoomKey::kIn, no_find},  // Ctrl+plus
      {Key(KEYEVENT_KEYDOWN, VK_ADD, ctrl | EVENTFLAG_IS_KEY_PAD), ZoomKey::kIn, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_OEM_MINUS, ctrl), ZoomKey::kOut, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_SUBTRACT, ctrl), ZoomKey::kOut, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, '0', ctrl), ZoomKey::kReset, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_NUMPAD0, ctrl), ZoomKey::kReset, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, 'F', ctrl), none, FindKey::kOpen},
      {Key(KEYEVENT_RAWKEYDOWN, 'F', ctrl | shift), none, FindKey::kOpen},
      {Key(KEYEVENT_RAWKEYDOWN, VK_F3, 0), none, FindKey::kNext},
      {Key(KEYEVENT_RAWKEYDOWN, VK_F3, shift), none, FindKey::kPrevious},
      // Without Ctrl, with AltGr (Ctrl+Alt), as key-ups or characters:
      // the keys are the page's.
      {Key(KEYEVENT_RAWKEYDOWN, VK_OEM_PLUS, 0), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_OEM_PLUS, shift), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, '0', ctrl | alt), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, 'F', ctrl | alt), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, 'F', 0), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_F3, alt, 1), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_F3, ctrl), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_OEM_MINUS, ctrl, 1), none, no_find},
      {Key(KEYEVENT_KEYUP, VK_OEM_PLUS, ctrl), none, no_find},
      {Key(KEYEVENT_KEYUP, VK_F3, 0), none, no_find},
      {Key(KEYEVENT_CHAR, '0', ctrl), none, no_find},
      {Key(KEYEVENT_CHAR, 'f', ctrl), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, '1', ctrl), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_F11, ctrl), none, no_find},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.event.type << " " << c.event.windows_key_code << " "
                                    << c.event.modifiers);
    EXPECT_EQ(ZoomKeyFor(KeyStrokeOf(c.event)), c.zoom);
    EXPECT_EQ(FindKeyFor(KeyStrokeOf(c.event)), c.find);
  }
}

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

TEST(ZoomSteps, BrowserFactorsHeldAtTheEnds) {
  int step = kNormalZoom;
  EXPECT_EQ(ZoomLevel(step), 0.0);
  const int up[] = {110, 125, 150, 175, 200, 250, 300, 400, 500, 500};
  for (int percent : up) {
    step = NextZoomStep(step, ZoomKey::kIn);
    EXPECT_EQ(ZoomPercent(step), percent);
    // The engine's factor is 1.2 to the power of the level.
    EXPECT_NEAR(std::pow(1.2, ZoomLevel(step)), percent / 100.0, 1e-12);
  }
  step = NextZoomStep(step, ZoomKey::kReset);
  EXPECT_EQ(ZoomPercent(step), 100);
  const int down[] = {90, 75, 67, 50, 33, 25, 25};
  for (int percent : down) {
    step = NextZoomStep(step, ZoomKey::kOut);
    EXPECT_EQ(ZoomPercent(step), percent);
  }
  EXPECT_EQ(NextZoomStep(step, ZoomKey::kNone), step);
}

TEST(PageTitle, TheEngineNamesAPageWithoutOneAfterItsAddress) {
  const struct {
    const wchar_t* title;
    const wchar_t* url;
    bool address;
  } cases[] = {
      {L"flipbook.html", L"file:///Z:/books/lane/flipbook.html", true},
      {L"flipbook.html", L"Z:\\books\\lane\\flipbook.html", true},
      {L"my book.html", L"file:///C:/books/my%20book.html", true},
      {L"\u00e9t\u00e9.html", L"file:///C:/%C3%A9t%C3%A9.html", true},
      {L"example.test/a?b", L"http://example.test/a?b", true},
      {L"about:blank", L"about:blank", true},
      // Titles of the page's own.
      {L"Seasons of the Lane", L"file:///Z:/books/lane/flipbook.html", false},
      {L"book.html", L"file:///Z:/books/lane/flipbook.html", false},
      {L"Lane", L"file:///Z:/books/Lane", true},
      {L"", L"file:///Z:/books/lane/flipbook.html", false},
      {L"Page 3", L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.title << " " << c.url);
    EXPECT_EQ(IsAddressTitle(c.title, c.url), c.address);
  }
}

}  // namespace
