#include "engine/browser_view.h"

#include "base/errors.h"
#include "engine/browser_settings.h"
#include "engine/cef_string.h"
#include "engine/frame_registry.h"
#include "engine/loader.h"
#include "engine/pump.h"

namespace {

const wchar_t kViewClass[] = L"TChromium";
const wchar_t kDefaultUrl[] = L"about:blank";

void RegisterViewClass(HINSTANCE instance, WNDPROC proc) {
  WNDCLASSEXW wc;
  if (GetClassInfoExW(instance, kViewClass, &wc)) return;
  wc = WNDCLASSEXW();
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kViewClass;
  if (!RegisterClassExW(&wc)) throw EOSError(GetLastError());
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

ClientHandler::ClientHandler(std::shared_ptr<PopupLink> link)
    : life_span_(RefPtr<LifeSpanHandler>::Adopt(new LifeSpanHandler(std::move(link)))) {
  Record()->get_life_span_handler = &GetLifeSpanHandler;
  ClientHandlerCreated();
}

ClientHandler::~ClientHandler() { ClientHandlerDestroyed(); }

cef_life_span_handler_t* CEF_CALLBACK ClientHandler::GetLifeSpanHandler(cef_client_t* self) {
  return GuardCallback(static_cast<cef_life_span_handler_t*>(nullptr), [&] {
    return static_cast<ClientHandler*>(From(self))->life_span_->Pass();
  });
}

// ------------------------------------------------------------- browser view

BrowserView::BrowserView(HWND parent, const RECT& bounds, PopupHandler on_popup)
    : link_(std::make_shared<PopupLink>()) {
  link_->on_popup = std::move(on_popup);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterViewClass(instance, &WndProc);
  if (CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE,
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
  RefPtr<ClientHandler> client_handler = RefPtr<ClientHandler>::Adopt(new ClientHandler(link_));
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
  browser_.reset();
}

void BrowserView::Navigate(const std::wstring& url) {
  if (!browser_) return;
  CefPtr<cef_frame_t> frame = CefPtr<cef_frame_t>::Adopt(browser_->get_main_frame(browser_.get()));
  if (!frame) return;
  const cef_string_t s = CefStringView(url);
  frame->load_url(frame.get(), &s);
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
