// The page's news on its way to the main window: taken in the order told,
// and the popup burst rule: each popup message opens the newest popup
// queued by the time it is handled.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "shell/page_events.h"

namespace {

const UINT kTitle = WM_APP + 20;

// The messages posted to the thread's own queue, taken off again.
void DrainQueue() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

TEST(PageEvents, TakenInOrderTheLastPopupWins) {
  const struct {
    const char* what;
    std::vector<PageEvent> told;
    std::vector<std::wstring> taken;  // each event's text as taken
  } cases[] = {
      {"one popup", {{WM_BROWSERPOPUP, L"a"}}, {L"a"}},
      {"two before the first is taken: both open the second",
       {{WM_BROWSERPOPUP, L"a"}, {WM_BROWSERPOPUP, L"b"}}, {L"b", L"b"}},
      {"a burst ends with its last",
       {{WM_BROWSERPOPUP, L"a"}, {WM_BROWSERPOPUP, L"b"}, {WM_BROWSERPOPUP, L"c"}},
       {L"c", L"c", L"c"}},
      {"other news keeps its own",
       {{kTitle, L"t1"}, {WM_BROWSERPOPUP, L"a"}, {kTitle, L"t2"}, {WM_BROWSERPOPUP, L"b"}},
       {L"t1", L"b", L"t2", L"b"}},
      {"news told after a popup is taken is its own",
       {{WM_BROWSERPOPUP, L"a"}, {kTitle, L"t"}}, {L"a", L"t"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PageEvents events;
    for (const PageEvent& e : c.told) events.Post(nullptr, e);
    std::vector<std::wstring> taken;
    while (std::optional<PageEvent> e = events.Take()) taken.push_back(e->text);
    EXPECT_EQ(taken, c.taken);
    DrainQueue();
  }
}

// A popup told while another's message waits: the waiting one opens the
// newer address, and the newer one its own.
TEST(PageEvents, APopupToldBetweenTwoTakes) {
  PageEvents events;
  events.Post(nullptr, {WM_BROWSERPOPUP, L"a"});
  EXPECT_EQ(events.Take()->text, L"a");
  events.Post(nullptr, {WM_BROWSERPOPUP, L"b"});
  events.Post(nullptr, {WM_BROWSERPOPUP, L"c"});
  EXPECT_EQ(events.Take()->text, L"c");
  EXPECT_EQ(events.Take()->text, L"c");
  EXPECT_FALSE(events.Take().has_value());
  DrainQueue();
}

// News whose message cannot be posted is dropped with it.
TEST(PageEvents, NothingQueuedWithoutItsMessage) {
  PageEvents events;
  HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(gone, nullptr);
  DestroyWindow(gone);
  events.Post(gone, {WM_BROWSERPOPUP, L"a"});
  EXPECT_FALSE(events.Take().has_value());
}

}  // namespace
