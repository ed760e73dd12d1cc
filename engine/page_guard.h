// The page guard: the one place that answers the engine's questions of
// what a page may do (send the window elsewhere, open a popup, download,
// show a box, stay in the window as a document the book would not keep),
// over the reader's rules in policy/. It tells the window only news.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "engine/browser_events.h"
#include "engine/cef_capi.h"
#include "policy/page_rules.h"

class PageGuard : public std::enable_shared_from_this<PageGuard> {
 public:
  PageGuard(PageRulesSettings settings, std::shared_ptr<EventsLink> link);
  PageGuard(const PageGuard&) = delete;
  PageGuard& operator=(const PageGuard&) = delete;

  // GUI thread, as the reader's key, button or touch is taken from the
  // queue, before the page has it: where it goes is the browser's focused
  // frame.
  void NoteReaderInput(cef_browser_t* browser);

  // Engine's I/O thread: a popup the caller cancels. Whether its address
  // goes on is decided on the engine's UI thread, once the engine has
  // taken in what the page did before: the opener's address here may
  // still be the book's while a document that replaced the book a moment
  // ago opened it, which the UI thread has heard of by then.
  void OnPopup(cef_frame_t* opener, const std::wstring& url, bool user_gesture);

  // UI thread: a link the reader opens in a tab or window of its own; true
  // cancels it. One for the frame itself is judged as its navigation.
  bool OnOpenFromTab(cef_frame_t* frame, const std::wstring& url,
                     cef_window_open_disposition_t disposition, bool user_gesture);

  // UI thread: a navigation before it begins; true cancels it.
  bool OnBeforeBrowse(cef_frame_t* frame, cef_request_t* request, int is_redirect);

  // UI thread: a download the engine reports, once per download.
  void OnDownload(const std::wstring& url);

  // UI thread: whether the page's alert, confirm or prompt box is shown;
  // false answers it unshown.
  bool ShowDialog(const std::wstring& origin_url);

  // UI thread: whether the "leave this page?" box of the page the browser
  // shows is answered for the reader.
  bool LeaveWithoutAsking(cef_browser_t* browser);

  // UI thread: the main frame began or ended a load; a foreign document
  // brings the book back.
  void OnMainFrameLoadStart(cef_browser_t* browser, cef_frame_t* frame);
  void OnMainFrameLoadEnd(cef_browser_t* browser, cef_frame_t* frame);

  // GUI thread: where a lost page comes back to, for the main frame's
  // address now.
  std::wstring AddressToRestore(const std::wstring& frame_url);

 private:
  void DecidePopup(const std::wstring& url, bool from_publication, bool user_gesture);
  void HandToShell(const std::wstring& url);
  void BringBookBack(cef_browser_t* browser);

  std::mutex lock_;
  PageRules rules_;  // under lock_
  std::shared_ptr<EventsLink> link_;
};
