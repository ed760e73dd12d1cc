// The browser view: a child window (class TChromium) that holds the engine's
// browser window and keeps it covering its client area.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/cef_ref.h"
#include "engine/page_handlers.h"

// Asked on an engine thread before the engine opens a popup, with its target
// address; true cancels the popup. A download's address goes the same way.
using PopupHandler = std::function<bool(const std::wstring& target_url)>;

// The client's link to its view, which the engine may outlive: the client
// calls the popup handler under the lock, and the view clears it under the
// same lock when it lets its browser go.
struct PopupLink {
  std::mutex lock;
  PopupHandler on_popup;  // empty once the view has let its browser go
};

// The client the engine gets with a browser. It lives as long as the engine
// holds it; while any lives, the engine pump runs.
class ClientHandler : public CefObject<cef_client_t> {
 public:
  explicit ClientHandler(std::shared_ptr<PopupLink> link);
  ~ClientHandler() override;

 private:
  class LifeSpanHandler;
  static cef_life_span_handler_t* CEF_CALLBACK GetLifeSpanHandler(cef_client_t* self);
  static cef_context_menu_handler_t* CEF_CALLBACK GetContextMenuHandler(cef_client_t* self);
  static cef_drag_handler_t* CEF_CALLBACK GetDragHandler(cef_client_t* self);
  static cef_download_handler_t* CEF_CALLBACK GetDownloadHandler(cef_client_t* self);
  RefPtr<LifeSpanHandler> life_span_;
  RefPtr<ContextMenuHandler> context_menu_;
  RefPtr<DragHandler> drag_;
  RefPtr<DownloadHandler> download_;
};

class BrowserView {
 public:
  // Makes the view's window on parent, then the engine's browser in it
  // (when the engine is loaded), which opens "about:blank". Throws EOSError
  // when the window cannot be made.
  BrowserView(HWND parent, const RECT& bounds, PopupHandler on_popup);
  // Stops and releases the browser, then destroys the window with it.
  ~BrowserView();
  BrowserView(const BrowserView&) = delete;
  BrowserView& operator=(const BrowserView&) = delete;

  HWND hwnd() const { return hwnd_; }
  bool HasBrowser() const { return static_cast<bool>(browser_); }
  // Navigates the main frame; a plain absolute path opens that local file.
  // Does nothing without a browser.
  void Navigate(const std::wstring& url);

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  HWND BrowserWindow() const;
  void CreateBrowser();
  void ReleaseBrowser();

  HWND hwnd_ = nullptr;
  std::shared_ptr<PopupLink> link_;
  CefPtr<cef_browser_t> browser_;
};
