#include "engine/browser_view.h"

#include "base/address.h"
#include "base/errors.h"
#include "base/window_class.h"
#include "engine/browser_settings.h"
#include "engine/cef_string.h"
#include "engine/frame_chain.h"
#include "engine/loader.h"
#include "policy/title.h"
#include "policy/zoom.h"
#include "engine/pump.h"

#include <atomic>

namespace {

const wchar_t kViewClass[] = L"TChromium";
const wchar_t kDefaultUrl[] = L"about:blank";

void RegisterViewClass(WNDPROC proc) {
  WNDCLASSEXW wc = WNDCLASSEXW();
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kViewClass;
  RegisterWindowClass(wc);
}

}  // namespace

// ------------------------------------------------------------ client handler

// Answers the engine's popup notification through the view's handler.
class ClientHandler::LifeSpanHandler : public CefObject<cef_life_span_handler_t> {
 public:
  explicit LifeSpanHandler(std::shared_ptr<PopupLink> link) : link_(std::move(link)) {
    Record()->on_before_popup = &OnBeforePopup;
  }

 private:
  static int CEF_CALLBACK OnBeforePopup(
      cef_life_span_handler_t* self, cef_browser_t* browser, cef_frame_t* frame,
      const cef_string_t* target_url, const cef_string_t*, cef_window_open_disposition_t, int,
      const cef_popup_features_t*, cef_window_info_t*, cef_client_t** client,
      cef_browser_settings_t*, int*) {
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    CefPtr<cef_frame_t> f = CefPtr<cef_frame_t>::Adopt(frame);
    // The client the popup would get comes with a reference for us, like
    // every record handed to a callback; the slot itself is left as it is.
    CefPtr<cef_client_t> offered =
        CefPtr<cef_client_t>::Adopt(client != nullptr ? *client : nullptr);
    // A popup that cannot be answered is cancelled: the viewer never opens
    // a second window of its own.
    return GuardCallback(1, [&] {
      auto* handler = static_cast<LifeSpanHandler*>(From(self));
      const std::wstring url = CefStringToWide(target_url);
      // A web page inside the publication reaches no local file through
      // the shell either: of its popups only web, mail and phone
      // addresses go on.
      if (!PopupMayLeave(FrameIsPublication(f.get()), url)) return 1;
      std::lock_guard<std::mutex> hold(handler->link_->lock);
      if (!handler->link_->on_popup) return 1;
      return handler->link_->on_popup(url) ? 1 : 0;
    });
  }

  std::shared_ptr<PopupLink> link_;
};

namespace {

// A download's address is handed on as a popup's is, under the same lock,
// and not once the view has let its browser go.
void HandOnDownload(PopupLink& link, const std::wstring& url) {
  std::lock_guard<std::mutex> hold(link.lock);
  if (link.on_popup) link.on_popup(url);
}

std::wstring FrameUrl(cef_frame_t* frame) {
  return frame != nullptr ? TakeUserFreeString(frame->get_url(frame)) : std::wstring();
}

// Takes the display address of the current entry of a browser's history.
class CurrentEntry : public CefObject<cef_navigation_entry_visitor_t> {
 public:
  CurrentEntry() { Record()->visit = &Visit; }
  std::wstring display_url;

 private:
  static int CEF_CALLBACK Visit(cef_navigation_entry_visitor_t* self,
                                cef_navigation_entry_t* entry, int current, int, int) {
    CefPtr<cef_navigation_entry_t> e = CefPtr<cef_navigation_entry_t>::Adopt(entry);
    return GuardCallback(0, [&] {
      if (e && current)
        static_cast<CurrentEntry*>(From(self))->display_url =
            TakeUserFreeString(e->get_display_url(e.get()));
      return 0;  // no other entry is needed
    });
  }
};

// The address the reader sees for the page the browser shows: where the
// frame shows an address of its own beneath another one (a source view),
// the history has the other. Empty where the engine cannot tell at once.
std::wstring ShownAddress(cef_browser_t* browser) {
  CefPtr<cef_browser_host_t> host = CefPtr<cef_browser_host_t>::Adopt(browser->get_host(browser));
  if (!host) return std::wstring();
  RefPtr<CurrentEntry> entry = RefPtr<CurrentEntry>::Adopt(new CurrentEntry());
  host->get_navigation_entries(host.get(), entry->Pass(), 1);
  return entry->display_url;
}


// What the engine tells of a navigation, read once: every concern that
// watches navigations works from this record.
Navigation ReadNavigation(cef_frame_t* frame, cef_request_t* request, int is_redirect) {
  Navigation n;
  if (request != nullptr) {
    n.url = TakeUserFreeString(request->get_url(request));
    n.method = TakeUserFreeString(request->get_method(request));
    n.transition = static_cast<unsigned>(request->get_transition_type(request));
  }
  if (frame != nullptr) {
    n.is_main = frame->is_main(frame) != 0;
    n.frame_id = frame->get_identifier(frame);
  }
  n.current_url = FrameUrl(frame);
  n.is_redirect = is_redirect != 0;
  return n;
}

}  // namespace

// Passes the page's title and its own full screen on through the view's
// handlers.
class ClientHandler::DisplayHandler : public CefObject<cef_display_handler_t> {
 public:
  explicit DisplayHandler(std::shared_ptr<DisplayLink> link) : link_(std::move(link)) {
    Record()->on_title_change = &OnTitleChange;
    Record()->on_fullscreen_mode_change = &OnFullscreenModeChange;
  }

 private:
  static void CEF_CALLBACK OnTitleChange(cef_display_handler_t* self, cef_browser_t* browser,
                                         const cef_string_t* title) {
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    GuardCallback([&] {
      // For a page without a title the engine names it after its address.
      std::wstring text = CefStringToWide(title);
      if (b) {
        CefPtr<cef_frame_t> frame = CefPtr<cef_frame_t>::Adopt(b->get_main_frame(b.get()));
        if (frame && IsAddressTitle(text, TakeUserFreeString(frame->get_url(frame.get()))))
          text.clear();
      }
      auto* handler = static_cast<DisplayHandler*>(From(self));
      std::lock_guard<std::mutex> hold(handler->link_->lock);
      if (handler->link_->on_title) handler->link_->on_title(text);
    });
  }

  static void CEF_CALLBACK OnFullscreenModeChange(cef_display_handler_t* self,
                                                  cef_browser_t* browser, int fullscreen) {
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    GuardCallback([&] {
      auto* handler = static_cast<DisplayHandler*>(From(self));
      std::lock_guard<std::mutex> hold(handler->link_->lock);
      if (handler->link_->on_fullscreen) handler->link_->on_fullscreen(fullscreen != 0);
    });
  }

  std::shared_ptr<DisplayLink> link_;
};

// The reader's zoom step, shared by the keys that change it and the loads
// that must be given it again: the engine keeps a level per host, and file
// addresses have none. Both run on the engine's UI thread.
struct ClientHandler::Zoom {
  std::atomic<int> step{kNormalZoom};
};

namespace {

void ApplyZoom(cef_browser_t* browser, int step) {
  CefPtr<cef_browser_host_t> host = CefPtr<cef_browser_host_t>::Adopt(browser->get_host(browser));
  if (host) host->set_zoom_level(host.get(), ZoomLevel(step));
}

}  // namespace

// The box that asks whether to leave a page: a page that is not the
// publication's (a data: page a web page sent the top to) must not keep
// the reader from the book with it, so the view answers for that one; the
// publication's own box is the reader's to answer.
class ClientHandler::JsDialogHandler : public CefObject<cef_jsdialog_handler_t> {
 public:
  explicit JsDialogHandler(std::shared_ptr<NavigationLink> link) : link_(std::move(link)) {
    Record()->on_before_unload_dialog = &OnBeforeUnloadDialog;
  }

 private:
  static int CEF_CALLBACK OnBeforeUnloadDialog(cef_jsdialog_handler_t* self,
                                               cef_browser_t* browser, const cef_string_t*,
                                               int, cef_jsdialog_callback_t* callback) {
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    CefPtr<cef_jsdialog_callback_t> cb = CefPtr<cef_jsdialog_callback_t>::Adopt(callback);
    // Unanswered, the engine shows its box.
    return GuardCallback(0, [&] {
      if (!b || !cb) return 0;
      CefPtr<cef_frame_t> frame = CefPtr<cef_frame_t>::Adopt(b->get_main_frame(b.get()));
      const std::wstring url = FrameUrl(frame.get());
      NavigationLink& link = *static_cast<JsDialogHandler*>(From(self))->link_;
      {
        std::lock_guard<std::mutex> hold(link.lock);
        if (!link.hooks.on_before_unload || !link.hooks.on_before_unload(url)) return 0;
      }
      cb->cont(cb.get(), 1, nullptr);
      return 1;
    });
  }

  std::shared_ptr<NavigationLink> link_;
};

// The zoom keys, once the page has had them and left them: a publication
// with a zoom of its own keeps its keys.
class ClientHandler::KeyboardHandler : public CefObject<cef_keyboard_handler_t> {
 public:
  explicit KeyboardHandler(std::shared_ptr<Zoom> zoom) : zoom_(std::move(zoom)) {
    Record()->on_key_event = &OnKeyEvent;
  }

 private:
  static int CEF_CALLBACK OnKeyEvent(cef_keyboard_handler_t* self, cef_browser_t* browser,
                                     const cef_key_event_t* event, cef_event_handle_t) {
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    return GuardCallback(0, [&] {
      const ZoomKey key = event != nullptr ? ZoomKeyFor(*event) : ZoomKey::kNone;
      if (key == ZoomKey::kNone || !b) return 0;
      auto* handler = static_cast<KeyboardHandler*>(From(self));
      const int step = NextZoomStep(handler->zoom_->step, key);
      handler->zoom_->step = step;
      ApplyZoom(b.get(), step);
      return 1;
    });
  }

  std::shared_ptr<Zoom> zoom_;
};

// Tells the view when the main frame begins a load, and gives every page
// the main frame loads the reader's zoom.
class ClientHandler::LoadHandler : public CefObject<cef_load_handler_t> {
 public:
  LoadHandler(std::shared_ptr<Zoom> zoom, std::shared_ptr<NavigationLink> link)
      : zoom_(std::move(zoom)), link_(std::move(link)) {
    Record()->on_load_start = &OnLoadStart;
    Record()->on_load_end = &OnLoadEnd;
  }

 private:
  // Some documents reach the main frame without a navigation the view was
  // asked about (a data: page or about:blank that a script sends the top
  // to, a source view): they show as their load begins, under the address
  // the reader sees (the frame's own address of a source view is that of
  // the page it shows).
  static void CEF_CALLBACK OnLoadStart(cef_load_handler_t* self, cef_browser_t* browser,
                                       cef_frame_t* frame) {
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    CefPtr<cef_frame_t> f = CefPtr<cef_frame_t>::Adopt(frame);
    GuardCallback([&] {
      if (!b || !f || !f->is_main(f.get())) return;
      const std::wstring shown = ShownAddress(b.get());
      const std::wstring url = shown.empty() ? FrameUrl(f.get()) : shown;
      auto* handler = static_cast<LoadHandler*>(From(self));
      std::lock_guard<std::mutex> hold(handler->link_->lock);
      if (handler->link_->hooks.on_main_frame_load_start &&
          handler->link_->hooks.on_main_frame_load_start(url))
        Frames().ShowsForeign(f->get_identifier(f.get()));
    });
  }

  static void CEF_CALLBACK OnLoadEnd(cef_load_handler_t* self, cef_browser_t* browser,
                                     cef_frame_t* frame, int) {
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    CefPtr<cef_frame_t> f = CefPtr<cef_frame_t>::Adopt(frame);
    GuardCallback([&] {
      if (!b || !f || !f->is_main(f.get())) return;
      auto* handler = static_cast<LoadHandler*>(From(self));
      ApplyZoom(b.get(), handler->zoom_->step);
      std::lock_guard<std::mutex> hold(handler->link_->lock);
      if (handler->link_->hooks.on_main_frame_load_end)
        handler->link_->hooks.on_main_frame_load_end(FrameUrl(f.get()));
    });
  }

  std::shared_ptr<Zoom> zoom_;
  std::shared_ptr<NavigationLink> link_;
};

// Asks the view about each navigation and links opened elsewhere, and tells
// it when the renderer is gone.
class ClientHandler::RequestHandler : public CefObject<cef_request_handler_t> {
 public:
  explicit RequestHandler(std::shared_ptr<NavigationLink> link) : link_(std::move(link)) {
    Record()->on_before_browse = &OnBeforeBrowse;
    Record()->on_open_urlfrom_tab = &OnOpenUrlFromTab;
    Record()->on_render_process_terminated = &OnRenderProcessTerminated;
  }

 private:
  static RequestHandler* Of(cef_request_handler_t* self) {
    return static_cast<RequestHandler*>(From(self));
  }

  // A navigation that cannot be judged is cancelled: the page stays.
  static int CEF_CALLBACK OnBeforeBrowse(cef_request_handler_t* self, cef_browser_t* browser,
                                         cef_frame_t* frame, cef_request_t* request,
                                         int is_redirect) {
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    CefPtr<cef_frame_t> f = CefPtr<cef_frame_t>::Adopt(frame);
    CefPtr<cef_request_t> r = CefPtr<cef_request_t>::Adopt(request);
    return GuardCallback(1, [&] {
      const Navigation navigation = ReadNavigation(f.get(), r.get(), is_redirect);
      bool cancel = false;
      {
        NavigationLink& link = *Of(self)->link_;
        std::lock_guard<std::mutex> hold(link.lock);
        if (link.hooks.on_before_browse) cancel = link.hooks.on_before_browse(navigation);
      }
      // A frame that goes to the web is no longer the publication's, before
      // its first request starts; one kept where it is stays what it was.
      if (!cancel) MarkFrameSentTo(navigation.frame_id, navigation.url);
      return cancel ? 1 : 0;
    });
  }

  // Such a link never opens inside the viewer.
  static int CEF_CALLBACK OnOpenUrlFromTab(cef_request_handler_t* self, cef_browser_t* browser,
                                           cef_frame_t* frame, const cef_string_t* target_url,
                                           cef_window_open_disposition_t disposition, int) {
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    CefPtr<cef_frame_t> f = CefPtr<cef_frame_t>::Adopt(frame);
    return GuardCallback(1, [&] {
      const std::wstring url = CefStringToWide(target_url);
      NavigationLink& link = *Of(self)->link_;
      std::lock_guard<std::mutex> hold(link.lock);
      if (!link.hooks.on_open_from_tab) return 1;
      return link.hooks.on_open_from_tab(url, disposition) ? 1 : 0;
    });
  }

  static void CEF_CALLBACK OnRenderProcessTerminated(cef_request_handler_t* self,
                                                     cef_browser_t* browser,
                                                     cef_termination_status_t) {
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    GuardCallback([&] {
      NavigationLink& link = *Of(self)->link_;
      std::lock_guard<std::mutex> hold(link.lock);
      if (link.hooks.on_renderer_gone) link.hooks.on_renderer_gone();
    });
  }

  std::shared_ptr<NavigationLink> link_;
};

template <auto Member>
auto CEF_CALLBACK ClientHandler::GetHandler(cef_client_t* self) {
  using Handler = decltype((std::declval<ClientHandler&>().*Member)->Pass());
  return GuardCallback(static_cast<Handler>(nullptr), [&] {
    return (static_cast<ClientHandler*>(From(self))->*Member)->Pass();
  });
}

ClientHandler::ClientHandler(std::shared_ptr<PopupLink> link, std::shared_ptr<DisplayLink> display,
                             std::shared_ptr<NavigationLink> navigation)
    : life_span_(RefPtr<LifeSpanHandler>::Adopt(new LifeSpanHandler(link))),
      display_(RefPtr<DisplayHandler>::Adopt(new DisplayHandler(std::move(display)))),
      context_menu_(RefPtr<ContextMenuHandler>::Adopt(new ContextMenuHandler())),
      drag_(RefPtr<DragHandler>::Adopt(new DragHandler())),
      download_(RefPtr<DownloadHandler>::Adopt(new DownloadHandler(
          [link](const std::wstring& url) { HandOnDownload(*link, url); }))) {
  auto zoom = std::make_shared<Zoom>();
  js_dialog_ = RefPtr<JsDialogHandler>::Adopt(new JsDialogHandler(navigation));
  keyboard_ = RefPtr<KeyboardHandler>::Adopt(new KeyboardHandler(zoom));
  load_ = RefPtr<LoadHandler>::Adopt(new LoadHandler(zoom, navigation));
  request_ = RefPtr<RequestHandler>::Adopt(new RequestHandler(std::move(navigation)));
  Record()->get_context_menu_handler = &GetHandler<&ClientHandler::context_menu_>;
  Record()->get_display_handler = &GetHandler<&ClientHandler::display_>;
  Record()->get_download_handler = &GetHandler<&ClientHandler::download_>;
  Record()->get_drag_handler = &GetHandler<&ClientHandler::drag_>;
  Record()->get_jsdialog_handler = &GetHandler<&ClientHandler::js_dialog_>;
  Record()->get_keyboard_handler = &GetHandler<&ClientHandler::keyboard_>;
  Record()->get_life_span_handler = &GetHandler<&ClientHandler::life_span_>;
  Record()->get_load_handler = &GetHandler<&ClientHandler::load_>;
  Record()->get_request_handler = &GetHandler<&ClientHandler::request_>;
  ClientHandlerCreated();
}

ClientHandler::~ClientHandler() { ClientHandlerDestroyed(); }

// ------------------------------------------------------------- browser view

BrowserView::BrowserView(HWND parent, const RECT& bounds, PopupHandler on_popup,
                         TitleHandler on_title, FullscreenHandler on_fullscreen,
                         NavigationHooks navigation)
    : link_(std::make_shared<PopupLink>()),
      display_(std::make_shared<DisplayLink>()),
      navigation_(std::make_shared<NavigationLink>()) {
  link_->on_popup = std::move(on_popup);
  display_->on_title = std::move(on_title);
  display_->on_fullscreen = std::move(on_fullscreen);
  navigation_->hooks = std::move(navigation);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterViewClass(&WndProc);
  if (CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                      bounds.left, bounds.top, bounds.right - bounds.left,
                      bounds.bottom - bounds.top, parent, nullptr, instance, this) == nullptr)
    throw EOSError(GetLastError());
  try {
    CreateBrowser();
  } catch (...) {
    DestroyWindow(hwnd_);
    throw;
  }
}

BrowserView::~BrowserView() {
  ReleaseBrowser();
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

void BrowserView::CreateBrowser() {
  if (!EngineLoaded() || Cef().create_browser_sync == nullptr) return;
  RECT client;
  GetClientRect(hwnd_, &client);
  cef_window_info_t info = cef_window_info_t();
  info.style = kBrowserWindowStyle;
  info.x = client.left;
  info.y = client.top;
  info.width = client.right - client.left;
  info.height = client.bottom - client.top;
  info.parent_window = hwnd_;
  const cef_browser_settings_t settings = ViewerBrowserSettings();
  const std::wstring no_address;
  const cef_string_t url = CefStringView(no_address);
  RefPtr<ClientHandler> client_handler = RefPtr<ClientHandler>::Adopt(new ClientHandler(link_, display_, navigation_));
  // The engine keeps the client's reference it is given; ours goes with
  // client_handler.
  browser_ = CefPtr<cef_browser_t>::Adopt(
      Cef().create_browser_sync(&info, client_handler->Pass(), &url, &settings, nullptr));
  Navigate(kDefaultUrl);
}

void BrowserView::ReleaseBrowser() {
  if (browser_) browser_->stop_load(browser_.get());
  {
    std::lock_guard<std::mutex> hold(link_->lock);
    link_->on_popup = nullptr;
  }
  {
    std::lock_guard<std::mutex> hold(display_->lock);
    display_->on_title = nullptr;
    display_->on_fullscreen = nullptr;
  }
  {
    std::lock_guard<std::mutex> hold(navigation_->lock);
    navigation_->hooks = NavigationHooks();
  }
  browser_.reset();
}

void BrowserView::Show() {
  if (hwnd_ == nullptr || (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE)) return;
  // Shown without a repaint of its own: the engine draws the page it has,
  // where a repaint would have it draw its white first.
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_SHOWWINDOW | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                   SWP_NOACTIVATE);
}

void BrowserView::Repaint() {
  if (hwnd_ != nullptr) RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void BrowserView::Navigate(const std::wstring& url) {
  if (!browser_) return;
  CefPtr<cef_frame_t> frame = CefPtr<cef_frame_t>::Adopt(browser_->get_main_frame(browser_.get()));
  if (!frame) return;
  const cef_string_t s = CefStringView(url);
  frame->load_url(frame.get(), &s);
}

void BrowserView::GoForwardOrNavigate(const std::wstring& url) {
  if (!browser_) return;
  if (browser_->can_go_forward(browser_.get()))
    browser_->go_forward(browser_.get());
  else
    Navigate(url);
}

std::wstring BrowserView::MainFrameUrl() const {
  if (!browser_) return std::wstring();
  CefPtr<cef_frame_t> frame = CefPtr<cef_frame_t>::Adopt(browser_->get_main_frame(browser_.get()));
  return FrameUrl(frame.get());
}

void BrowserView::ExecuteScript(const std::wstring& code) {
  if (!browser_) return;
  CefPtr<cef_frame_t> frame = CefPtr<cef_frame_t>::Adopt(browser_->get_main_frame(browser_.get()));
  if (!frame) return;
  const std::wstring no_address;
  const cef_string_t c = CefStringView(code);
  const cef_string_t url = CefStringView(no_address);
  frame->execute_java_script(frame.get(), &c, &url, 0);
}

HWND BrowserView::BrowserWindow() const {
  if (!browser_) return nullptr;
  CefPtr<cef_browser_host_t> host =
      CefPtr<cef_browser_host_t>::Adopt(browser_->get_host(browser_.get()));
  return host ? host->get_window_handle(host.get()) : nullptr;
}

LRESULT CALLBACK BrowserView::WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* created = static_cast<BrowserView*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    created->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* view = reinterpret_cast<BrowserView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (view == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_SIZE:
      if (HWND window = view->BrowserWindow())
        SetWindowPos(window, nullptr, 0, 0, LOWORD(lparam), HIWORD(lparam),
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    case WM_SETFOCUS:
      // The engine moves the focus on into the page when its window is told.
      if (HWND window = view->BrowserWindow()) PostMessageW(window, WM_SETFOCUS, 0, 0);
      return 0;
    case WM_ERASEBKGND:
      if (view->browser_) return 1;  // the browser covers it all
      break;
    case WM_DESTROY:
      // Destroyed with its parent: the browser goes before its window does.
      view->ReleaseBrowser();
      break;
    case WM_NCDESTROY:
      view->hwnd_ = nullptr;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}
