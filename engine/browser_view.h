// The browser view: a child window (class TChromium) that holds the engine's
// browser window and keeps it covering its client area.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "engine/browser_events.h"
#include "engine/cef_ref.h"
#include "engine/client_handler.h"
#include "engine/page_guard.h"

class BrowserView {
 public:
  // Makes the view's window on parent, then the engine's browser in it
  // (when the engine is loaded), which opens "about:blank". The page guard
  // answers the engine for the page by the rules of the publication that
  // settings describe; the browser's news goes to events until the view
  // lets its browser go. Throws EOSError when the window cannot be made.
  BrowserView(HWND parent, const RECT& bounds, PageRulesSettings settings,
              BrowserEvents* events);
  // Stops and releases the browser, then destroys the window with it.
  ~BrowserView();
  BrowserView(const BrowserView&) = delete;
  BrowserView& operator=(const BrowserView&) = delete;

  HWND hwnd() const { return hwnd_; }
  // Shows the view's window, and the page with it; the engine paints it
  // while it is hidden, so that what it shows first is the page.
  void Show();
  // Has the view's window and the engine's in it paint anew.
  void Repaint();
  bool HasBrowser() const { return static_cast<bool>(browser_); }
  // Navigates the main frame; a plain absolute path opens that local file.
  // Does nothing without a browser.
  void Navigate(const std::wstring& url);
  // Loads the page where the reader was, after the page was lost (its
  // renderer died): the main frame's address where the book keeps it,
  // else the last page of the book shown, else the book's start.
  void RestorePage();
  // The reader's key, button or touch in the window, as it is taken from
  // the queue: the guard notes where it goes.
  void NoteReaderInput();
  // Searches the page for text, as the reader types it (find_next false)
  // or steps to the next or previous match; the engine tells the result
  // through the events. Nothing without a browser.
  void Find(const std::wstring& text, bool forward, bool find_next);
  // Ends the search; clear takes its marks and selection away.
  void StopFinding(bool clear);
  // The reader's zoom key, where the page does not get it (the find bar).
  void Zoom(ZoomKey key);
  // Runs a script in the main frame's page. Does nothing without a browser.
  void ExecuteScript(const std::wstring& code);

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  HWND BrowserWindow() const;
  void CreateBrowser();
  void ReleaseBrowser();

  HWND hwnd_ = nullptr;
  std::shared_ptr<EventsLink> events_;
  std::shared_ptr<PageGuard> guard_;
  std::shared_ptr<ZoomState> zoom_ = std::make_shared<ZoomState>();
  std::shared_ptr<FindState> find_ = std::make_shared<FindState>();
  CefPtr<cef_browser_t> browser_;
};
