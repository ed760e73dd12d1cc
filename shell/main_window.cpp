#include "shell/main_window.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "base/address.h"
#include "base/errors.h"
#include "base/file_kind.h"
#include "base/handles.h"
#include "base/window_class.h"
#include "engine/browser_view.h"
#include "engine/print_watch.h"
#include "policy/navigation.h"
#include "shell/app.h"
#include "shell/find_bar.h"
#include "shell/hint_panel.h"
#include "shell/page_events.h"
#include "shell/popup.h"
#include "shell/program_folder.h"

const wchar_t kMainWindowClass[] = L"TfrmMain";

namespace {

// The restored placement at 96 dpi; the window starts maximized.
const Bounds kRestored = {342, 240, 928, 480};
// The least the reader can make of the window, at 96 dpi.
const int kMinimumWidth = 400;
const int kMinimumHeight = 300;
// Posted with the page's events, as WM_BROWSERPOPUP and the others are.
const UINT WM_PAGETITLE = WM_APP + 20;
const UINT WM_PAGEFULLSCREEN = WM_APP + 21;
const UINT WM_PAGEFINDKEY = WM_APP + 22;
const UINT WM_PAGEFOUND = WM_APP + 23;
// Posted when the reader printed and no printer is installed.
const UINT WM_NOPRINTER = WM_APP + 24;
const wchar_t kNoPrinterText[] = L"No printer is installed. Add a printer in Windows, then print again";
// Ends the page's own full screen as its script would; the prototype's
// function, so a page cannot keep the reader there by replacing it.
const wchar_t kExitPageFullscreen[] =
    L"if (document.webkitFullscreenElement) "
    L"Document.prototype.webkitExitFullscreen.call(document);";
const UINT_PTR kHintTimer = 1;
const UINT kHintMilliseconds = 6000;
// The page is shown once the publication's first load has ended, and at
// the latest this long after the window.
const UINT_PTR kRevealTimer = 2;
const UINT kRevealMilliseconds = 1500;
const UINT_PTR kRepaintTimer = 3;
const UINT kRepaintMilliseconds = 250;
// A dead page is loaded again this many times within the window, no more.
const size_t kRestartsPerWindow = 3;
const uint64_t kRestartWindowMs = 60000;

// The window the print watch tells.
std::atomic<HWND> g_printing_window{nullptr};

struct MainWindow;

// The browser view's news, told on the engine's threads: each is queued
// for the window's thread, where the work is done.
class WindowEvents : public BrowserEvents {
 public:
  explicit WindowEvents(MainWindow& w) : w_(w) {}
  void OnHandToShell(const std::wstring& url) override;
  void OnTitle(const std::wstring& title) override;
  void OnFullscreen(bool fullscreen) override;
  void OnPageLoaded() override;
  void OnRendererGone() override;
  void OnFindKey(FindKey key) override;
  void OnFindResult(int active, int count, bool counted) override;

 private:
  MainWindow& w_;
};

struct MainWindow {
  HWND hwnd = nullptr;
  HWND hint = nullptr;
  HWND find_bar = nullptr;
  FindTally found;  // of the search under way
  bool printer_box_up = false;
  std::unique_ptr<BrowserView> view;
  int dpi = 96;
  bool created = false;  // its view is built: the message loop runs for it
  bool borderless = false;
  // The page is in a full screen of its own; the window's state before it.
  bool page_fullscreen = false;
  bool borderless_before_page = false;
  bool zoomed_before_page = false;
  // The caption's sources: the title file's caption (none without the
  // file) and the page's title.
  std::optional<std::wstring> file_caption;
  std::wstring page_title;
  // The view's news, told on the engine's threads and taken on ours.
  WindowEvents news{*this};
  PageEvents events;
  Budget restarts{kRestartsPerWindow, kRestartWindowMs};
  bool page_revealed = false;
};

MainWindow* WindowOf(HWND hwnd) {
  return reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

int ScreenDpi() {
  const int dpi = GetDeviceCaps(ScreenDc().get(), LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

DWORD FrameStyle(bool borderless) {
  return (borderless ? 0 : WS_OVERLAPPEDWINDOW) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
}

void UpdateCaption(MainWindow& w) {
  SetWindowTextW(w.hwnd, WindowCaption(w.file_caption, w.page_title, ProgramFolder()).c_str());
}

void TakePageTitle(MainWindow& w, const std::wstring& title) {
  w.page_title = title;
  if (!w.file_caption) UpdateCaption(w);
}

void WindowEvents::OnHandToShell(const std::wstring& url) {
  w_.events.Post(w_.hwnd, {WM_BROWSERPOPUP, url});
}

void WindowEvents::OnTitle(const std::wstring& title) {
  w_.events.Post(w_.hwnd, {WM_PAGETITLE, title});
}

void WindowEvents::OnFullscreen(bool fullscreen) {
  w_.events.Post(w_.hwnd, {WM_PAGEFULLSCREEN, std::wstring(), fullscreen});
}

void WindowEvents::OnPageLoaded() { w_.events.Post(w_.hwnd, {WM_PAGELOADED, std::wstring()}); }

void WindowEvents::OnRendererGone() {
  w_.events.Post(w_.hwnd, {WM_PAGESTOPPED, std::wstring()});
}

void WindowEvents::OnFindKey(FindKey key) {
  w_.events.Post(w_.hwnd, {WM_PAGEFINDKEY, std::wstring(), false, static_cast<int>(key)});
}

void WindowEvents::OnFindResult(int active, int count, bool counted) {
  w_.events.Post(w_.hwnd, {WM_PAGEFOUND, std::wstring(), counted, active, count});
}

// The search goes on where the reader stepped: the next match, or the one
// before; nothing before a search was made.
void StepFind(MainWindow& w, bool forward) {
  const std::wstring text = FindBarText(w.find_bar);
  if (text.empty() || !w.view) return;
  if (!FindBarShown(w.find_bar)) ShowFindBar(w.find_bar);
  w.view->Find(text, forward, true);
}

// Ctrl+F, F3 and Shift+F3 the page left.
void TakeFindKey(MainWindow& w, FindKey key) {
  switch (key) {
    case FindKey::kOpen:
      ShowFindBar(w.find_bar);
      if (w.view && !FindBarText(w.find_bar).empty())
        w.view->Find(FindBarText(w.find_bar), true, false);
      break;
    case FindKey::kNext:
      StepFind(w, true);
      break;
    case FindKey::kPrevious:
      StepFind(w, false);
      break;
    case FindKey::kNone:
      break;
  }
}

// What the reader does in the find bar: the page is searched as the text
// is typed; Esc ends the search, its marks gone.
void TakeFindBarEvent(MainWindow& w, FindBarEvent event) {
  if (!w.view) return;
  switch (event) {
    case FindBarEvent::kTextChanged: {
      const std::wstring text = FindBarText(w.find_bar);
      w.found = FindTally();
      SetFindBarStatus(w.find_bar, std::wstring());
      if (text.empty())
        w.view->StopFinding(true);
      else
        w.view->Find(text, true, false);
      break;
    }
    case FindBarEvent::kNext:
      StepFind(w, true);
      break;
    case FindBarEvent::kPrevious:
      StepFind(w, false);
      break;
    case FindBarEvent::kClose:
      w.view->StopFinding(true);
      w.found = FindTally();
      SetFindBarStatus(w.find_bar, std::wstring());
      HideFindBar(w.find_bar);
      break;
  }
}

// The page's renderer died: the page is loaded again where it was, a few
// times; then the reader is told and the window stays as it is.
void RestartPage(MainWindow& w) {
  if (!w.view) return;
  // The standard error report tells the reader, in a box the window owns,
  // under the name the reader knows the window by.
  if (!w.restarts.Take(GetTickCount64())) {
    wchar_t caption[512];
    GetWindowTextW(w.hwnd, caption, 512);
    ReportError(L"The page stopped working. F5 loads it again", caption);
    return;
  }
  w.view->RestorePage();
}

void LoadPublication(MainWindow& w) {
  // A plain absolute path where it can be: the engine opens it as a file.
  if (w.view) w.view->Navigate(PublicationAddress(PublicationPath()));
}

// With a title file its caption stands, whatever the page's title;
// without one, or with an empty first line, the page's title or the
// folder's name is the caption.
void TakeCaptionFromTitleFile(MainWindow& w) {
  const std::wstring title_file = TitleFilePath();
  if (FileKindOf(title_file) != FileKind::kFile) {
    UpdateCaption(w);
    return;
  }
  // Until the file is read, and where it cannot be: the untitled caption.
  w.file_caption = kUntitledCaption;
  UpdateCaption(w);
  w.file_caption = CaptionFromTitleFile(ReadFirstLineBytes(title_file), CP_ACP);
  UpdateCaption(w);
}

// Where the system places a window of this style maximized on monitor: over
// the work area with the sizing frame just beyond it.
RECT MaximizedRect(HMONITOR monitor, DWORD style, DWORD ex_style) {
  MONITORINFO mi;
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(monitor, &mi);
  if ((style & WS_CAPTION) == WS_CAPTION) style &= ~WS_BORDER;
  RECT frame = {0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  RECT r = mi.rcWork;
  r.left += frame.left;
  r.top += frame.top;
  r.right -= frame.left;
  r.bottom -= frame.top;
  return r;
}

// As the system places a maximized window, which it does not do again for
// a window that is maximized already: over the whole monitor without a
// border, else over the work area with the sizing frame just beyond it.
void PlaceMaximized(MainWindow& w) {
  HMONITOR monitor = MonitorFromWindow(w.hwnd, MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi;
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(monitor, &mi);
  const RECT r = w.borderless ? mi.rcMonitor
                              : MaximizedRect(monitor,
                                              static_cast<DWORD>(GetWindowLongW(w.hwnd, GWL_STYLE)),
                                              static_cast<DWORD>(GetWindowLongW(w.hwnd, GWL_EXSTYLE)));
  SetWindowPos(w.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Maximize(MainWindow& w) {
  if (!IsZoomed(w.hwnd)) ShowWindow(w.hwnd, SW_MAXIMIZE);
}

// A border change rebuilds nothing here: the style is changed in place, so
// the page survives.
void SetBorderless(MainWindow& w, bool borderless) {
  if (w.borderless == borderless) return;
  w.borderless = borderless;
  const DWORD style = static_cast<DWORD>(GetWindowLongW(w.hwnd, GWL_STYLE));
  SetWindowLongW(w.hwnd, GWL_STYLE,
                 (style & ~(WS_OVERLAPPEDWINDOW | WS_POPUP)) | FrameStyle(borderless));
  SetWindowPos(w.hwnd, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (IsZoomed(w.hwnd)) PlaceMaximized(w);
}

// The page's own full screen covers the monitor as F11 does.
void EnterPageFullscreen(MainWindow& w) {
  if (w.page_fullscreen) return;
  w.page_fullscreen = true;
  w.borderless_before_page = w.borderless;
  w.zoomed_before_page = IsZoomed(w.hwnd) != FALSE;
  Maximize(w);
  SetBorderless(w, true);
}

// Back to the state the window had when the page took the screen.
void LeavePageFullscreen(MainWindow& w) {
  if (!w.page_fullscreen) return;
  w.page_fullscreen = false;
  SetBorderless(w, w.borderless_before_page);
  if (!w.zoomed_before_page) ShowWindow(w.hwnd, SW_RESTORE);
}

// A box the main window owns, closed as its Esc would close it: the
// engine answers a page's box so, and the page goes on.
void CloseOwnedBox(MainWindow& w, HWND box) {
  if (box != nullptr && IsWindow(box) && GetWindow(box, GW_OWNER) == w.hwnd)
    SendMessageW(box, WM_COMMAND, IDCANCEL, 0);
}

// While the page has its own full screen, Esc asks the page to end it (the
// window follows when the engine says it has), F11 does nothing more, and
// F5's new load ends it at once. F5 in a box the window owns closes the box
// first: the engine loads nothing while a page's box waits.
void RunKeyAction(MainWindow& w, KeyAction action, HWND box) {
  switch (action) {
    case KeyAction::kEnterFullscreen:
      if (w.page_fullscreen) break;
      Maximize(w);
      SetBorderless(w, true);
      break;
    case KeyAction::kExitFullscreen:
      if (w.page_fullscreen) {
        if (w.view) w.view->ExecuteScript(kExitPageFullscreen);
        break;
      }
      SetBorderless(w, false);
      Maximize(w);
      break;
    case KeyAction::kReload:
      CloseOwnedBox(w, box);
      LoadPublication(w);
      LeavePageFullscreen(w);
      break;
    case KeyAction::kNone:
      break;
  }
}

// What the page guard needs to know of the publication.
PageRulesSettings PublicationRules() {
  PageRulesSettings settings;
  settings.publication = PublicationAddress(PublicationPath());
  // On a share, the folder's own machine: its pages stay in the viewer as
  // local ones do.
  settings.home_host = FileHostOf(ProgramFolder());
  settings.folder = ProgramFolder();
  settings.path_of = &LocalPathOf;
  settings.kind_of = [](const std::wstring& path) { return FileKindOf(path); };
  return settings;
}

void BuildContent(MainWindow& w) {
  RECT client;
  GetClientRect(w.hwnd, &client);
  w.view = std::make_unique<BrowserView>(w.hwnd, client, PublicationRules(), &w.news);
  w.hint = CreateHintPanel(w.hwnd, w.dpi);
  w.find_bar = CreateFindBar(w.hwnd, w.dpi);
  SetTimer(w.hwnd, kHintTimer, kHintMilliseconds, nullptr);
}

// Until the engine has painted the publication, its window would show the
// engine's white: the view stays hidden, the window's own background shows
// instead, and the page once the publication has loaded (or a moment after
// the window appeared, whichever comes first).
void RevealPage(MainWindow& w) {
  KillTimer(w.hwnd, kRevealTimer);
  // Once: every later load shows in the view as the engine draws it.
  if (!w.view || w.page_revealed) return;
  w.page_revealed = true;
  w.view->Show();
  if (GetActiveWindow() == w.hwnd) SetFocus(w.view->hwnd());
  // Where the engine does not draw of itself once shown, the page is there
  // all the same a moment later.
  SetTimer(w.hwnd, kRepaintTimer, kRepaintMilliseconds, nullptr);
}

// The oldest of the view's events, on the GUI thread.
void TakePageEvent(MainWindow& w) {
  const std::optional<PageEvent> event = w.events.Take();
  if (!event) return;
  switch (event->message) {
    case WM_BROWSERPOPUP:
      HandToShell(GetWindow(w.hwnd, GW_OWNER), event->text);
      break;
    case WM_PAGETITLE:
      TakePageTitle(w, event->text);
      break;
    case WM_PAGEFULLSCREEN:
      if (event->flag)
        EnterPageFullscreen(w);
      else
        LeavePageFullscreen(w);
      break;
    case WM_PAGESTOPPED:
      RestartPage(w);
      break;
    case WM_PAGELOADED:
      RevealPage(w);
      break;
    case WM_PAGEFINDKEY:
      TakeFindKey(w, static_cast<FindKey>(event->first));
      break;
    case WM_PAGEFOUND:
      w.found.Take(event->first, event->second, event->flag);
      SetFindBarStatus(w.find_bar, FindStatusText(w.found));
      break;
  }
}

// The reader printed with no printer to print on: the box says so, under the
// name the reader knows the window by; one box for a print asked for again
// while it stands.
void SayNoPrinter(MainWindow& w) {
  if (w.printer_box_up) return;
  w.printer_box_up = true;
  wchar_t caption[512];
  GetWindowTextW(w.hwnd, caption, 512);
  ReportError(kNoPrinterText, caption);
  w.printer_box_up = false;
}

// The reader can use the keys in the page at once, and gets the focus back
// there after switching away and back.
void FocusPage(MainWindow& w) {
  HWND focus = GetFocus();
  if (focus != nullptr && focus != w.hwnd && IsChild(w.hwnd, focus)) return;
  if (w.view) SetFocus(w.view->hwnd());
}

// Maximized without a border, the window covers its whole monitor, the
// taskbar included.
void FitMonitor(MainWindow& w, MINMAXINFO& mmi) {
  MONITORINFO mi;
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromWindow(w.hwnd, MONITOR_DEFAULTTONEAREST), &mi);
  mmi.ptMaxPosition = {mi.rcMonitor.left, mi.rcMonitor.top};
  mmi.ptMaxSize = {mi.rcMonitor.right - mi.rcMonitor.left, mi.rcMonitor.bottom - mi.rcMonitor.top};
  mmi.ptMaxTrackSize.x = std::max(mmi.ptMaxTrackSize.x, mmi.ptMaxSize.x);
  mmi.ptMaxTrackSize.y = std::max(mmi.ptMaxTrackSize.y, mmi.ptMaxSize.y);
}

SIZE MinimumSize(int dpi) {
  return {MulDiv(kMinimumWidth, dpi, 96), MulDiv(kMinimumHeight, dpi, 96)};
}

// The minimum holds in every state; maximized without a border, the window
// covers its whole monitor.
void LimitSize(MainWindow& w, MINMAXINFO& mmi) {
  const SIZE minimum = MinimumSize(w.dpi);
  mmi.ptMinTrackSize = {minimum.cx, minimum.cy};
  if (w.borderless) FitMonitor(w, mmi);
}

// The restored placement in screen coordinates, fitted to the work area of
// the monitor the layout's bounds lie on.
RECT RestoredRect(int dpi, RECT* workspace_offset) {
  const RECT design = ScaledRect(kRestored, dpi);
  MONITORINFO mi;
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromRect(&design, MONITOR_DEFAULTTONEAREST), &mi);
  if (workspace_offset != nullptr)
    *workspace_offset = {mi.rcWork.left - mi.rcMonitor.left, mi.rcWork.top - mi.rcMonitor.top, 0,
                         0};
  return FitRestoredBounds(design, mi.rcWork, MinimumSize(dpi));
}

LRESULT HandleMessage(MainWindow& w, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_SIZE:
      if (w.view) SetWindowPos(w.view->hwnd(), nullptr, 0, 0, LOWORD(lparam), HIWORD(lparam),
                               SWP_NOZORDER | SWP_NOACTIVATE);
      if (FindBarShown(w.find_bar)) PlaceFindBar(w.find_bar);
      return 0;
    case WM_MOVE:
      if (FindBarShown(w.find_bar)) PlaceFindBar(w.find_bar);
      return 0;
    case WM_TIMER:
      if (wparam == kHintTimer) {
        KillTimer(w.hwnd, kHintTimer);
        ShowWindow(w.hint, SW_HIDE);
      } else if (wparam == kRevealTimer) {
        RevealPage(w);
      } else if (wparam == kRepaintTimer) {
        KillTimer(w.hwnd, kRepaintTimer);
        if (w.view) w.view->Repaint();
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) break;
      DefWindowProcW(w.hwnd, msg, wparam, lparam);
      FocusPage(w);
      return 0;
    case WM_GETMINMAXINFO:
      LimitSize(w, *reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_KEYACTION:
      RunKeyAction(w, static_cast<KeyAction>(wparam), reinterpret_cast<HWND>(lparam));
      return 0;
    case WM_FINDBAR:
      TakeFindBarEvent(w, static_cast<FindBarEvent>(wparam));
      return 0;
    case WM_ZOOMKEY:
      if (w.view) w.view->Zoom(static_cast<ZoomKey>(wparam));
      return 0;
    case WM_NOPRINTER:
      SayNoPrinter(w);
      return 0;
    case WM_BROWSERPOPUP:
    case WM_PAGETITLE:
    case WM_PAGEFULLSCREEN:
    case WM_PAGESTOPPED:
    case WM_PAGELOADED:
    case WM_PAGEFINDKEY:
    case WM_PAGEFOUND:
      TakePageEvent(w);
      return 0;
    case WM_CLOSE:
      DestroyWindow(w.hwnd);
      return 0;
    case WM_DESTROY:
      // The browser stops and goes before its window does; the pump stops
      // with its client.
      KillTimer(w.hwnd, kHintTimer);
      KillTimer(w.hwnd, kRevealTimer);
      KillTimer(w.hwnd, kRepaintTimer);
      g_printing_window = nullptr;
      w.view.reset();
      if (w.created) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(w.hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    // The window takes over its state from CreateMainWindow.
    MainWindow* w = static_cast<std::unique_ptr<MainWindow>*>(
                        reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams)
                        ->release();
    w->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
  }
  MainWindow* w = WindowOf(hwnd);
  if (w == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    delete w;
    return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
  try {
    return HandleMessage(*w, msg, wparam, lparam);
  } catch (...) {
    // A handler failed: the user is told, the window carries on.
    ReportException();
    return 0;
  }
}

}  // namespace

HWND CreateMainWindow(HWND owner) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = WNDCLASSEXW();
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &MainWndProc;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hIcon = LoadIconW(instance, L"MAINICON");
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kMainWindowClass;
  RegisterWindowClass(wc);
  auto window = std::make_unique<MainWindow>();
  window->dpi = ScreenDpi();
  // Made where it shows, maximized, so that the browser is made at its
  // final size: made at the restored size, its window showed black there
  // until the engine had placed it anew. The restored placement is set as
  // the window is shown.
  const RECT restored = RestoredRect(window->dpi, nullptr);
  const DWORD ex_style = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
  const RECT r = MaximizedRect(MonitorFromRect(&restored, MONITOR_DEFAULTTONEAREST),
                               FrameStyle(false), ex_style);
  // Owned by the application window, yet with a taskbar button of its own.
  HWND hwnd = CreateWindowExW(ex_style, kMainWindowClass, L"frmMain", FrameStyle(false), r.left,
                              r.top, r.right - r.left, r.bottom - r.top, owner, nullptr,
                              instance, &window);
  if (hwnd == nullptr) throw EOSError(GetLastError());
  // The view and the hint go in once the window exists; a window whose view
  // cannot be built is not kept.
  MainWindow& w = *WindowOf(hwnd);
  try {
    BuildContent(w);
  } catch (...) {
    DestroyWindow(hwnd);
    throw;
  }
  w.created = true;
  return hwnd;
}

void WatchPrinting(HWND hwnd) {
  g_printing_window = hwnd;
  WatchPrintRequests(ProgramFolder(), [] {
    if (HWND window = g_printing_window) PostMessageW(window, WM_NOPRINTER, 0, 0);
  });
}

void NoteReaderInput(HWND hwnd) {
  MainWindow* w = WindowOf(hwnd);
  if (w != nullptr && w->view) w->view->NoteReaderInput();
}

void ShowMainWindow(HWND hwnd) {
  MainWindow& w = *WindowOf(hwnd);
  // The page and the caption are in place by the time the window appears;
  // a title file that cannot be read is reported once the window is up, in
  // a box the window owns.
  std::exception_ptr title_error;
  try {
    LoadPublication(w);
    TakeCaptionFromTitleFile(w);
  } catch (...) {
    title_error = std::current_exception();
  }
  // The layout's bounds, fitted to the screen, are where the window goes
  // when it is restored, also when it first appears maximized. The
  // placement counts from the work area's corner, not the screen's.
  WINDOWPLACEMENT placement;
  placement.length = sizeof(placement);
  GetWindowPlacement(hwnd, &placement);
  RECT offset;
  placement.rcNormalPosition = RestoredRect(w.dpi, &offset);
  OffsetRect(&placement.rcNormalPosition, -offset.left, -offset.top);
  placement.showCmd = SW_SHOWMAXIMIZED;
  SetWindowPlacement(hwnd, &placement);
  SetTimer(hwnd, kRevealTimer, kRevealMilliseconds, nullptr);
  UpdateWindow(hwnd);
  if (title_error) {
    try {
      std::rethrow_exception(title_error);
    } catch (...) {
      ReportException();
    }
  }
}

RECT FitRestoredBounds(const RECT& design, const RECT& work_area, SIZE minimum) {
  if (design.left >= work_area.left && design.top >= work_area.top &&
      design.right <= work_area.right && design.bottom <= work_area.bottom)
    return design;
  const LONG work_width = work_area.right - work_area.left;
  const LONG work_height = work_area.bottom - work_area.top;
  const LONG width = std::max(minimum.cx, std::min(design.right - design.left, work_width));
  const LONG height = std::max(minimum.cy, std::min(design.bottom - design.top, work_height));
  const LONG left = work_area.left + (work_width - width) / 2;
  const LONG top = work_area.top + (work_height - height) / 2;
  return {left, top, left + width, top + height};
}
