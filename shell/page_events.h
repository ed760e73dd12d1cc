// The page's news on its way to the main window: told on the engine's
// threads, each queued with its value and posted as a message of its own,
// taken on the GUI thread.
#pragma once

#include <windows.h>

#include <deque>
#include <mutex>
#include <optional>
#include <string>

// Posted to the main window when a popup's address waits for the shell.
// 1024 is the first message number a window class may use for its own.
const UINT WM_BROWSERPOPUP = WM_USER + 1001;

// One piece of news with its value.
struct PageEvent {
  UINT message;       // what it is: WM_BROWSERPOPUP, the page's title, ...
  std::wstring text;  // a popup's address, a title
  bool flag = false;  // the page's own full screen entered, or left; a count whole
  int first = 0;      // a search key; the active match
  int second = 0;     // the matches a search found
};

// The news in the order the engine told it, one message posted for each;
// any of those messages takes the oldest.
class PageEvents {
 public:
  // Queues the event and posts its message to hwnd (to the thread's queue
  // for none); an event whose message cannot be posted is dropped with it.
  void Post(HWND hwnd, PageEvent event);

  // The oldest event. Last popup wins: a popup is given the address of the
  // newest popup queued by the time its message is handled, so that two
  // popups told before the first message is handled both open the second,
  // and a page's burst of windows ends with the last of them. The window
  // holds one popup address for the shell, which each popup replaces.
  std::optional<PageEvent> Take();

 private:
  std::mutex lock_;
  std::deque<PageEvent> queued_;
};
