// What the browser view tells the window it lies in: the one seam between
// the engine and the window. It carries news only; every question the
// engine asks of a page (may it navigate, open, download, show a box) is
// answered on the engine's side, by the page guard.
#pragma once

#include <mutex>
#include <string>

#include "policy/find.h"

// The window's side. The engine tells it on its own threads (its UI thread
// runs inside the GUI thread's pump, its I/O thread does not, nor do the
// test engine's), so each method only passes its news on to the window's
// thread, where the work is done.
class BrowserEvents {
 public:
  // An address for the shell to open: a popup's, a download's, a link the
  // reader opens elsewhere or out of the book. The guard let it go; the
  // shell's own filter comes next.
  virtual void OnHandToShell(const std::wstring& url) = 0;
  // The page's title changed; empty for a page without one.
  virtual void OnTitle(const std::wstring& title) = 0;
  // The page entered or left a full screen of its own (a video's button,
  // requestFullscreen).
  virtual void OnFullscreen(bool fullscreen) = 0;
  // The main frame has loaded a page other than the engine's blank start.
  virtual void OnPageLoaded() = 0;
  // The page's renderer process ended.
  virtual void OnRendererGone() = 0;
  // The reader pressed a key of the search in the page, and the page left
  // it.
  virtual void OnFindKey(FindKey key) = 0;
  // What the search found so far: count matches, the active one's number;
  // counted once the count is whole.
  virtual void OnFindResult(int active, int count, bool counted) = 0;

 protected:
  ~BrowserEvents() = default;
};

// The engine's tie to the window's events, which the engine may outlive:
// every call is made under the lock, and the view detaches the events under
// the same lock, once, as it lets its browser go; no call is under way
// then, and none comes after.
class EventsLink {
 public:
  explicit EventsLink(BrowserEvents* events) : events_(events) {}
  EventsLink(const EventsLink&) = delete;
  EventsLink& operator=(const EventsLink&) = delete;

  // call(events) under the lock; nothing once detached.
  template <typename Call>
  void Tell(Call call) {
    std::lock_guard<std::mutex> hold(lock_);
    if (events_ != nullptr) call(*events_);
  }
  void Detach() {
    std::lock_guard<std::mutex> hold(lock_);
    events_ = nullptr;
  }

 private:
  std::mutex lock_;
  BrowserEvents* events_;
};
