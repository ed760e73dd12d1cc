#include "engine/browser_view.h"

#include "base/errors.h"
#include "base/window_class.h"
#include "engine/browser_settings.h"
#include "engine/cef_string.h"
#include "engine/client_handler.h"
#include "engine/loader.h"
#include "engine/thread_check.h"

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

BrowserView::BrowserView(HWND parent, const RECT& bounds, PageRulesSettings settings,
                         BrowserEvents* events)
    : events_(std::make_shared<EventsLink>(events)),
      guard_(std::make_shared<PageGuard>(std::move(settings), events_)) {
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
  if (!EngineLoaded()) return;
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
  RefPtr<ClientHandler> client_handler = RefPtr<ClientHandler>::Adopt(new ClientHandler(guard_, events_, zoom_, find_));
  // The engine keeps the client's reference it is given; ours goes with
  // client_handler.
  browser_ = CefPtr<cef_browser_t>::Adopt(
      Cef().create_browser_sync(&info, client_handler->Pass(), &url, &settings, nullptr));
  Navigate(kDefaultUrl);
}

void BrowserView::ReleaseBrowser() {
  if (browser_) browser_->stop_load(browser_.get());
  // Whatever the engine still holds of the browser tells the window nothing
  // more.
  events_->Detach();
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

void BrowserView::RestorePage() {
  if (!browser_) return;
  CefPtr<cef_frame_t> frame = CefPtr<cef_frame_t>::Adopt(browser_->get_main_frame(browser_.get()));
  if (!frame) return;
  Navigate(guard_->AddressToRestore(TakeUserFreeString(frame->get_url(frame.get()))));
}

void BrowserView::NoteReaderInput() {
  if (browser_) ExpectThread(TID_UI, "NoteReaderInput");
  guard_->NoteReaderInput(browser_.get());
}

void BrowserView::Find(const std::wstring& text, bool forward, bool find_next) {
  ExpectThread(TID_UI, "Find");
  if (!browser_) return;
  CefPtr<cef_browser_host_t> host =
      CefPtr<cef_browser_host_t>::Adopt(browser_->get_host(browser_.get()));
  if (!host) return;
  // A new text is a new search, whose results alone count from now on.
  if (!find_next) ++find_->current;
  const cef_string_t s = CefStringView(text);
  host->find(host.get(), find_->current, &s, forward ? 1 : 0, 0, find_next ? 1 : 0);
}

void BrowserView::StopFinding(bool clear) {
  if (!browser_) return;
  CefPtr<cef_browser_host_t> host =
      CefPtr<cef_browser_host_t>::Adopt(browser_->get_host(browser_.get()));
  if (host) host->stop_finding(host.get(), clear ? 1 : 0);
}

void BrowserView::Zoom(ZoomKey key) {
  ExpectThread(TID_UI, "Zoom");
  ApplyZoomKey(browser_.get(), *zoom_, key);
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
