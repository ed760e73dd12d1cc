// What the browser view tells the window it lies in, and asks it: the one
// seam between the engine and the window.
#pragma once

#include <mutex>
#include <string>

#include "engine/cef_capi.h"
#include "policy/navigation.h"

// The window's side. The engine calls on its own threads (its UI thread
// runs inside the GUI thread's pump, but its I/O thread does not, nor do
// the test engine's), so no method may touch a window: what concerns one
// is posted to it, with its value.
class BrowserEvents {
 public:
  // The page asked for url elsewhere: a popup, a download, a link the
  // reader opens in a tab of its own. The engine opens nothing; the
  // address goes on to the shell.
  virtual void OnPopup(const std::wstring& url) = 0;
  // The page's title changed; empty for a page without one.
  virtual void OnTitle(const std::wstring& title) = 0;
  // The page entered or left a full screen of its own (a video's button,
  // requestFullscreen).
  virtual void OnFullscreen(bool fullscreen) = 0;
  // A navigation before it begins; true cancels it.
  virtual bool OnBeforeBrowse(const Navigation& navigation) = 0;
  // A link the reader asked to open elsewhere (a Ctrl-click, a middle
  // click); true cancels it.
  virtual bool OnOpenFromTab(const std::wstring& url,
                             cef_window_open_disposition_t disposition) = 0;
  // The main frame began to load url; true when that is a document the
  // publication would not keep there, which the view marks foreign.
  virtual bool OnMainFrameLoadStart(const std::wstring& url) = 0;
  // The main frame's load of url ended.
  virtual void OnMainFrameLoadEnd(const std::wstring& url) = 0;
  // The page shown at url asks the reader whether to leave it; true leaves
  // it without asking.
  virtual bool OnBeforeUnload(const std::wstring& url) = 0;
  // The page's renderer process ended.
  virtual void OnRendererGone() = 0;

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

  // call(events) under the lock; detached, the answer is `detached`.
  template <typename Result, typename Call>
  Result Ask(Result detached, Call call) {
    std::lock_guard<std::mutex> hold(lock_);
    return events_ != nullptr ? call(*events_) : detached;
  }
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
