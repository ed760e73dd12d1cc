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
#include "policy/navigation.h"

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

// Told on the engine's UI thread when the page's title changes (empty for a
// page without one), and when
// the page enters or leaves a full screen of its own (a video's button,
// requestFullscreen).
using TitleHandler = std::function<void(const std::wstring& title)>;
using FullscreenHandler = std::function<void(bool fullscreen)>;

// The client's link to its view for those, cleared under the lock as the
// popup link is.
struct DisplayLink {
  std::mutex lock;
  TitleHandler on_title;
  FullscreenHandler on_fullscreen;
};

// The view's answers to the engine's notifications of navigations, loads
// and the renderer. The engine calls them on its threads, so none may touch
// a window: what concerns one is posted to it.
struct NavigationHooks {
  // True cancels the navigation.
  std::function<bool(const Navigation& navigation)> on_before_browse;
  // A link the reader asked to open elsewhere (a Ctrl-click, a middle
  // click); true cancels it.
  std::function<bool(const std::wstring& url, cef_window_open_disposition_t disposition)>
      on_open_from_tab;
  // The main frame began to load url; true when that is a document the
  // publication would not keep there, which the view marks foreign.
  std::function<bool(const std::wstring& url)> on_main_frame_load_start;
  // The page shown at url asks the reader whether to leave it; true leaves
  // it without asking.
  std::function<bool(const std::wstring& url)> on_before_unload;
  // The main frame's load of url ended.
  std::function<void(const std::wstring& url)> on_main_frame_load_end;
  // The page's renderer process ended.
  std::function<void()> on_renderer_gone;
};

// As PopupLink, for the navigation hooks.
struct NavigationLink {
  std::mutex lock;
  NavigationHooks hooks;  // empty once the view has let its browser go
};

// The client the engine gets with a browser. It lives as long as the engine
// holds it; while any lives, the engine pump runs.
class ClientHandler : public CefObject<cef_client_t> {
 public:
  ClientHandler(std::shared_ptr<PopupLink> link, std::shared_ptr<DisplayLink> display,
                std::shared_ptr<NavigationLink> navigation);
  ~ClientHandler() override;

 private:
  class LifeSpanHandler;
  class DisplayHandler;
  class JsDialogHandler;
  class KeyboardHandler;
  class LoadHandler;
  class RequestHandler;
  struct Zoom;
  // The client's get_*_handler slots: a new reference to the handler that
  // Member holds.
  template <auto Member>
  static auto CEF_CALLBACK GetHandler(cef_client_t* self);
  RefPtr<LifeSpanHandler> life_span_;
  RefPtr<DisplayHandler> display_;
  RefPtr<ContextMenuHandler> context_menu_;
  RefPtr<DragHandler> drag_;
  RefPtr<DownloadHandler> download_;
  RefPtr<JsDialogHandler> js_dialog_;
  RefPtr<KeyboardHandler> keyboard_;
  RefPtr<LoadHandler> load_;
  RefPtr<RequestHandler> request_;
};

class BrowserView {
 public:
  // Makes the view's window on parent, then the engine's browser in it
  // (when the engine is loaded), which opens "about:blank". Throws EOSError
  // when the window cannot be made.
  BrowserView(HWND parent, const RECT& bounds, PopupHandler on_popup,
              TitleHandler on_title = nullptr, FullscreenHandler on_fullscreen = nullptr,
              NavigationHooks navigation = NavigationHooks());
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
  // Goes one entry forward in the history where there is one; otherwise
  // navigates to url. Does nothing without a browser.
  void GoForwardOrNavigate(const std::wstring& url);
  // The main frame's address; empty without a browser.
  std::wstring MainFrameUrl() const;
  // Runs a script in the main frame's page. Does nothing without a browser.
  void ExecuteScript(const std::wstring& code);

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  HWND BrowserWindow() const;
  void CreateBrowser();
  void ReleaseBrowser();

  HWND hwnd_ = nullptr;
  std::shared_ptr<PopupLink> link_;
  std::shared_ptr<DisplayLink> display_;
  std::shared_ptr<NavigationLink> navigation_;
  CefPtr<cef_browser_t> browser_;
};
