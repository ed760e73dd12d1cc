#include "shell/hint_panel.h"

#include <algorithm>

#include "base/errors.h"
#include "base/handles.h"
#include "base/window_class.h"

namespace {

const wchar_t kPanelClass[] = L"TPanel";

// "按F11进入全屏，按ESC鍵退出全屏。": 19 characters, with the full-width comma
// and the ideographic full stop.
const wchar_t kHintText[] =
    L"\u6309F11\u8FDB\u5165\u5168\u5C4F\uFF0C\u6309ESC\u9375\u9000\u51FA\u5168\u5C4F\u3002";

// The panel and what lies on it, at 96 dpi.
const Bounds kPanel = {15, 15, 360, 25};
const Bounds kLabel = {27, 6, 320, 13};
const Bounds kIcon = {1, 1, 23, 23};
// The hint's bitmap at 96 dpi; the large one is twice its size.
const int kBitmapSize = 24;
const int kFontHeight = -11;  // 8 pt
const COLORREF kCream = RGB(250, 244, 222);
const COLORREF kSilver = RGB(192, 192, 192);
const COLORREF kBlue = RGB(0, 0, 255);

struct HintPanel {
  int dpi = 96;
  GdiObject<HFONT> font;
  GdiObject<HBITMAP> icon;        // 24 x 24, for 96 dpi
  GdiObject<HBITMAP> large_icon;  // 48 x 48, for every other scale
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it, so callers
// test the result.
HintPanel* PanelOf(HWND hwnd) {
  return reinterpret_cast<HintPanel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void Paint(const HintPanel& panel, HDC dc, const RECT& client) {
  {
    GdiObject<HBRUSH> face(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
    FillRect(dc, &client, face.get());
  }
  {
    GdiObject<HBRUSH> cream(CreateSolidBrush(kCream));
    GdiObject<HPEN> silver(CreatePen(PS_SOLID, 1, kSilver));
    Selection brush(dc, cream.get());
    Selection pen(dc, silver.get());
    Rectangle(dc, client.left, client.top, client.right, client.bottom);
  }
  {
    RECT label = ScaledRect(kLabel, panel.dpi);
    Selection font(dc, panel.font.get());
    SetTextColor(dc, kBlue);
    SetBkMode(dc, TRANSPARENT);
    // Not clipped to the label's bounds: glyphs of a fallback font (the
    // Chinese characters) may stand taller than Tahoma's.
    DrawTextW(dc, kHintText, -1, &label, DT_LEFT | DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
  }
  // At 96 dpi the bitmap is drawn unscaled; at any other scale the large
  // one at that scale, so that the sign grows with the panel. Either is
  // cut off at the icon's bounds, one pixel short of the sign's.
  const RECT icon = ScaledRect(kIcon, panel.dpi);
  const bool scaled = panel.dpi != 96 && panel.large_icon.get() != nullptr;
  if (HBITMAP source = scaled ? panel.large_icon.get() : panel.icon.get()) {
    BITMAP info;
    GetObjectW(source, sizeof(info), &info);
    const int size = scaled ? MulDiv(kBitmapSize, panel.dpi, 96) : info.bmWidth;
    MemoryDc mem(CreateCompatibleDC(dc));
    Selection bitmap(mem.get(), source);
    const int width = std::min<LONG>(icon.right - icon.left, size);
    const int height = std::min<LONG>(icon.bottom - icon.top, size);
    if (scaled) {
      SetStretchBltMode(dc, HALFTONE);
      SetBrushOrgEx(dc, 0, 0, nullptr);
      // The part of the source that the cut leaves.
      StretchBlt(dc, icon.left, icon.top, width, height, mem.get(), 0, 0,
                 MulDiv(width, info.bmWidth, size), MulDiv(height, info.bmHeight, size),
                 SRCCOPY);
    } else {
      BitBlt(dc, icon.left, icon.top, width, height, mem.get(), 0, 0, SRCCOPY);
    }
  }
}

// Drawn into a bitmap first, then copied at once: no flicker.
void PaintBuffered(const HintPanel& panel, HWND hwnd) {
  PAINTSTRUCT ps;
  // BeginPaint also validates the update region; without it WM_PAINT would keep coming.
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  {
    MemoryDc mem(CreateCompatibleDC(dc));
    // Made to match the window's DC, not the memory DC: a new memory DC holds a monochrome bitmap,
    // and a match for that would lose the colours.
    GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc, client.right, client.bottom));
    Selection selected(mem.get(), bitmap.get());
    Paint(panel, mem.get(), client);
    BitBlt(dc, 0, 0, client.right, client.bottom, mem.get(), 0, 0, SRCCOPY);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* panel = new HintPanel();
      panel->dpi = *static_cast<int*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      LOGFONTW lf = LOGFONTW();
      lf.lfHeight = MulDiv(kFontHeight, panel->dpi, 96);
      lf.lfWeight = FW_BOLD;
      lf.lfCharSet = DEFAULT_CHARSET;
      lstrcpynW(lf.lfFaceName, L"Tahoma", LF_FACESIZE);
      panel->font = GdiObject<HFONT>(CreateFontIndirectW(&lf));
      panel->icon = GdiObject<HBITMAP>(static_cast<HBITMAP>(LoadImageW(
          GetModuleHandleW(nullptr), L"HINTICON", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
      if (panel->dpi != 96)
        panel->large_icon = GdiObject<HBITMAP>(static_cast<HBITMAP>(
            LoadImageW(GetModuleHandleW(nullptr), L"HINTICON48", IMAGE_BITMAP, 0, 0,
                       LR_CREATEDIBSECTION)));
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(panel));
      break;
    }
    case WM_NCHITTEST:
      // The hint only tells: a click on it goes to the page beneath.
      return HTTRANSPARENT;
    case WM_ERASEBKGND:
      return 1;  // all of it is painted in WM_PAINT
    case WM_PAINT:
      if (HintPanel* panel = PanelOf(hwnd)) {
        PaintBuffered(*panel, hwnd);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      if (HintPanel* panel = PanelOf(hwnd)) {
        delete panel;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

RECT ScaledRect(const Bounds& b, int dpi) {
  // The size is rounded apart from the position, so it does not depend on where the box stands. At
  // 144 dpi the panel's top 15 becomes 23 and its height 25 becomes 38, giving a bottom of 61,
  // where scaling the edge 40 itself would give 60.
  const int left = MulDiv(b.left, dpi, 96);
  const int top = MulDiv(b.top, dpi, 96);
  return {left, top, left + MulDiv(b.width, dpi, 96), top + MulDiv(b.height, dpi, 96)};
}

HWND CreateHintPanel(HWND parent, int dpi) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = WNDCLASSEXW();
  wc.lpfnWndProc = &PanelProc;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kPanelClass;
  RegisterWindowClass(wc);
  const RECT r = ScaledRect(kPanel, dpi);
  // The address of the local dpi is enough, since WM_NCCREATE reads it before this call returns.
  HWND hwnd = CreateWindowExW(0, kPanelClass, L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE,
                              r.left, r.top, r.right - r.left, r.bottom - r.top, parent, nullptr,
                              instance, &dpi);
  if (hwnd == nullptr) throw EOSError(GetLastError());
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return hwnd;
}
