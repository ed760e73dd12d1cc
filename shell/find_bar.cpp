#include "shell/find_bar.h"

#include <commctrl.h>

#include "base/errors.h"
#include "base/handles.h"
#include "base/window_class.h"
#include "policy/zoom.h"
#include "shell/app.h"
#include "shell/hint_panel.h"

namespace {

const wchar_t kBarClass[] = L"TFindBar";

// The bar and what lies on it, at 96 dpi; the bar's left and top are its
// distance from the client area's right and top edges.
const Bounds kBar = {16, 8, 320, 30};
const Bounds kEdit = {6, 5, 224, 20};
const Bounds kStatus = {238, 8, 78, 16};
const int kFontHeight = -11;  // 8 pt
const UINT_PTR kEditSubclass = 1;

struct FindBar {
  int dpi = 96;
  HWND edit = nullptr;
  HWND status = nullptr;
  GdiObject<HFONT> font;
};

FindBar* BarOf(HWND hwnd) {
  return reinterpret_cast<FindBar*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void Tell(HWND bar, FindBarEvent event) {
  PostMessageW(GetWindow(bar, GW_OWNER), WM_FINDBAR, static_cast<WPARAM>(event), 0);
}

bool Down(int virtual_key) { return GetKeyState(virtual_key) < 0; }

// The bar's keys: Enter and F3 step through the matches (with Shift
// backwards), Esc closes the bar; the window's own keys (F11, F5 and the
// zoom keys) act as they do in the page. Everything else is the field's.
bool TakeKey(HWND bar, WPARAM key) {
  const bool shift = Down(VK_SHIFT), ctrl = Down(VK_CONTROL), alt = Down(VK_MENU);
  if ((key == VK_RETURN || key == VK_F3) && !ctrl && !alt) {
    Tell(bar, shift ? FindBarEvent::kPrevious : FindBarEvent::kNext);
    return true;
  }
  if (key == VK_ESCAPE && !shift && !ctrl && !alt) {
    Tell(bar, FindBarEvent::kClose);
    return true;
  }
  const KeyAction action = KeyActionFor(static_cast<UINT>(key), shift, ctrl, alt);
  if (action == KeyAction::kEnterFullscreen || action == KeyAction::kReload) {
    PostMessageW(GetWindow(bar, GW_OWNER), WM_KEYACTION, static_cast<WPARAM>(action), 0);
    return true;
  }
  KeyStroke stroke;
  stroke.down = true;
  stroke.ctrl = ctrl;
  stroke.shift = shift;
  stroke.alt = alt;
  stroke.key_code = static_cast<int>(key);
  const ZoomKey zoom = ZoomKeyFor(stroke);
  if (zoom != ZoomKey::kNone) {
    PostMessageW(GetWindow(bar, GW_OWNER), WM_ZOOMKEY, static_cast<WPARAM>(zoom), 0);
    return true;
  }
  if (ctrl && !alt && key == 'F') {  // Ctrl+F again: the text, to type over
    SendMessageW(BarOf(bar)->edit, EM_SETSEL, 0, -1);
    return true;
  }
  return false;
}

LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR,
                          DWORD_PTR) {
  switch (msg) {
    case WM_KEYDOWN:
      if (TakeKey(GetParent(edit), wparam)) return 0;
      break;
    case WM_CHAR:
      // Their key-downs were taken: no beep for them.
      if (wparam == L'\r' || wparam == 0x1B) return 0;
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(edit, &EditProc, kEditSubclass);
      break;
  }
  return DefSubclassProc(edit, msg, wparam, lparam);
}

HWND MakeChild(HWND bar, const wchar_t* window_class, DWORD style, const Bounds& bounds,
               const FindBar& b) {
  const RECT r = ScaledRect(bounds, b.dpi);
  HWND child = CreateWindowExW(0, window_class, L"", WS_CHILD | WS_VISIBLE | style, r.left,
                               r.top, r.right - r.left, r.bottom - r.top, bar, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  if (child == nullptr) throw EOSError(GetLastError());
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(b.font.get()), FALSE);
  return child;
}

LRESULT CALLBACK BarProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* bar = new FindBar();
      bar->dpi = *static_cast<int*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      LOGFONTW lf = LOGFONTW();
      lf.lfHeight = MulDiv(kFontHeight, bar->dpi, 96);
      lf.lfCharSet = DEFAULT_CHARSET;
      lstrcpynW(lf.lfFaceName, L"Tahoma", LF_FACESIZE);
      bar->font = GdiObject<HFONT>(CreateFontIndirectW(&lf));
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bar));
      break;
    }
    case WM_COMMAND:
      if (HIWORD(wparam) == EN_CHANGE) Tell(hwnd, FindBarEvent::kTextChanged);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE)
        if (FindBar* bar = BarOf(hwnd)) SetFocus(bar->edit);
      return 0;
    case WM_NCDESTROY:
      if (FindBar* bar = BarOf(hwnd)) {
        delete bar;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

HWND CreateFindBar(HWND owner, int dpi) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = WNDCLASSEXW();
  wc.lpfnWndProc = &BarProc;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kBarClass;
  RegisterWindowClass(wc);
  const RECT r = ScaledRect(kBar, dpi);
  // A tool window: no button of its own on the taskbar.
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kBarClass, L"Find", WS_POPUP | WS_BORDER, 0, 0,
                              r.right - r.left, r.bottom - r.top, owner, nullptr, instance, &dpi);
  if (hwnd == nullptr) throw EOSError(GetLastError());
  try {
    FindBar& bar = *BarOf(hwnd);
    bar.edit = MakeChild(hwnd, L"EDIT", WS_BORDER | ES_AUTOHSCROLL, kEdit, bar);
    bar.status = MakeChild(hwnd, L"STATIC", SS_LEFT | SS_NOPREFIX, kStatus, bar);
    if (!SetWindowSubclass(bar.edit, &EditProc, kEditSubclass, 0)) throw EOSError(GetLastError());
  } catch (...) {
    DestroyWindow(hwnd);
    throw;
  }
  return hwnd;
}

void PlaceFindBar(HWND bar) {
  FindBar* b = BarOf(bar);
  if (b == nullptr) return;
  HWND owner = GetWindow(bar, GW_OWNER);
  RECT client;
  GetClientRect(owner, &client);
  POINT top_right = {client.right, client.top};
  ClientToScreen(owner, &top_right);
  const RECT r = ScaledRect(kBar, b->dpi);
  const int width = r.right - r.left;
  SetWindowPos(bar, HWND_TOP, top_right.x - r.left - width, top_right.y + r.top, 0, 0,
               SWP_NOSIZE | SWP_NOACTIVATE);
}

void ShowFindBar(HWND bar) {
  FindBar* b = BarOf(bar);
  if (b == nullptr) return;
  PlaceFindBar(bar);
  ShowWindow(bar, SW_SHOW);
  SetActiveWindow(bar);
  SetFocus(b->edit);
  SendMessageW(b->edit, EM_SETSEL, 0, -1);
}

void HideFindBar(HWND bar) {
  if (!FindBarShown(bar)) return;
  HWND owner = GetWindow(bar, GW_OWNER);
  ShowWindow(bar, SW_HIDE);
  // The keyboard goes back to the page.
  SetActiveWindow(owner);
}

bool FindBarShown(HWND bar) { return bar != nullptr && IsWindowVisible(bar) != FALSE; }

std::wstring FindBarText(HWND bar) {
  FindBar* b = BarOf(bar);
  if (b == nullptr) return std::wstring();
  const int n = GetWindowTextLengthW(b->edit);
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(b->edit, &text[0], n + 1)));
  return text;
}

void SetFindBarStatus(HWND bar, const std::wstring& status) {
  if (FindBar* b = BarOf(bar)) SetWindowTextW(b->status, status.c_str());
}
