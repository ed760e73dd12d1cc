// Browsers: creation, the browser, host and frame records, the browser
// window, and the GUI thread's work time (cef_do_message_loop_work).
// Events: see the top of testcef.cpp.
#include <windowsx.h>

#include <deque>

#include "tests/testengine/testcef.h"

namespace {

const wchar_t kWindowClass[] = L"TestEngineBrowserWindow";
// Posted to a browser window with a GuiTask to run on its thread.
const UINT kRunMessage = WM_APP + 0x3E2;

struct GuiTask {
  void (*fn)(BrowserCore*, void*);
  void* arg;
};
// The window's colours, for screenshots: teal, a yellow frame while focused.
const COLORREF kBackground = RGB(0x00, 0x80, 0x80);
const COLORREF kFocusFrame = RGB(0xFF, 0xFF, 0x00);

volatile LONG g_next_browser_id = 0;
bool g_class_registered = false;

using BrowserObj = EngineObject<cef_browser_t, BrowserCore>;
using HostObj = EngineObject<cef_browser_host_t, BrowserCore>;
// A frame of a browser's page: the main frame, or a sub-frame showing a
// page of its own.
struct BrowserFrame : enginefake::FrameFacts {
  BrowserCore* core = nullptr;
};
using FrameObj = EngineObject<cef_frame_t, BrowserFrame>;

// ---- Pump statistics: kept by the GUI thread, read by the stats command,
// under the engine lock.

struct PumpStats {
  long long calls = 0;
  long long reentries = 0;
  long long nests = 0;
  double max_gap_ms = 0;       // end of one call to the start of the next
  double max_interval_ms = 0;  // start to start
  LARGE_INTEGER last_start{};
  LARGE_INTEGER last_end{};
  bool started = false;
  bool ended = false;
  std::deque<int> pending_nests;
};
PumpStats g_pump;
volatile LONG g_pump_depth = 0;

double Ms(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  return (to.QuadPart - from.QuadPart) * 1000.0 / frequency.QuadPart;
}

void LogOnce(volatile LONG* flag, const char* event, const char* function) {
  if (InterlockedExchange(flag, 1) == 0) Log(event).Word("function", function);
}

// ---- Records -------------------------------------------------------------

BrowserCore* UseBrowser(cef_browser_t* self, const char* method) {
  BrowserObj* o = BrowserObj::From(self);
  CheckLive(&o->info, method);
  return o->data;
}
BrowserCore* UseHost(cef_browser_host_t* self, const char* method) {
  HostObj* o = HostObj::From(self);
  CheckLive(&o->info, method);
  return o->data;
}
BrowserFrame* UseFrame(cef_frame_t* self, const char* method) {
  FrameObj* o = FrameObj::From(self);
  CheckLive(&o->info, method);
  return o->data;
}

cef_browser_host_t* NewHostRecord(BrowserCore* core);

cef_browser_host_t* CEF_CALLBACK BrowserGetHost(cef_browser_t* self) {
  BrowserCore* core = UseBrowser(self, "get_host");
  return NewHostRecord(core);
}

void CEF_CALLBACK BrowserStopLoad(cef_browser_t* self) {
  BrowserCore* core = UseBrowser(self, "stop_load");
  Log("stop-load").Int("browser", core->id).Int("id", BrowserObj::From(self)->info.id);
}

int CEF_CALLBACK BrowserGetIdentifier(cef_browser_t* self) {
  BrowserCore* core = UseBrowser(self, "get_identifier");
  return core->id;
}

cef_frame_t* CEF_CALLBACK BrowserGetMainFrame(cef_browser_t* self) {
  BrowserCore* core = UseBrowser(self, "get_main_frame");
  return NewFrameRecord(core);
}

// The frame the reader's keys go to: the main frame unless the focus
// command named another.
cef_frame_t* CEF_CALLBACK BrowserGetFocusedFrame(cef_browser_t* self) {
  BrowserCore* core = UseBrowser(self, "get_focused_frame");
  std::function<cef_frame_t*()> focused;
  {
    EngineLock lock;
    focused = core->focused;
  }
  return focused ? focused() : NewFrameRecord(core);
}

// A search of the page, as the viewer asks for it; the find-result command
// answers it.
void CEF_CALLBACK HostFind(cef_browser_host_t* self, int identifier, const cef_string_t* text,
                           int forward, int match_case, int find_next) {
  BrowserCore* core = UseHost(self, "find");
  {
    EngineLock lock;
    core->last_find = identifier;
  }
  Log("find")
      .Int("browser", core->id)
      .Int("identifier", identifier)
      .Str("text", text)
      .Int("forward", forward)
      .Int("match_case", match_case)
      .Int("find_next", find_next)
      .Int("gui", OnGuiThread() ? 1 : 0);
}

void CEF_CALLBACK HostStopFinding(cef_browser_host_t* self, int clear) {
  BrowserCore* core = UseHost(self, "stop_finding");
  Log("stop-finding").Int("browser", core->id).Int("clear", clear).Int("gui", OnGuiThread() ? 1 : 0);
}

void CEF_CALLBACK HostSetZoomLevel(cef_browser_host_t* self, double level) {
  BrowserCore* core = UseHost(self, "set_zoom_level");
  char text[32];
  snprintf(text, sizeof(text), "%.17g", level);
  Log("set-zoom-level").Int("browser", core->id).Word("level", text)
      .Int("gui", OnGuiThread() ? 1 : 0);
}

cef_window_handle_t CEF_CALLBACK HostGetWindowHandle(cef_browser_host_t* self) {
  BrowserCore* core = UseHost(self, "get_window_handle");
  return core->hwnd;
}

// A sub-frame's load is its own: the browser's page stays.
// The address a load of text shows, as the engine makes it: a full path
// (C:\x\a.html) becomes a file: address; anything else stays as it is.
std::wstring LoadedAddress(const std::wstring& text) {
  const bool drive_path = text.size() >= 3 && iswalpha(text[0]) && text[1] == L':' &&
                          (text[2] == L'\\' || text[2] == L'/');
  if (!drive_path) return text;
  std::wstring url = L"file:///";
  for (wchar_t c : text) {
    if (c == L'\\')
      url += L'/';
    else if (c == L' ')
      url += L"%20";
    else if (c == L'#')
      url += L"%23";
    else if (c == L'%')
      url += L"%25";
    else
      url += c;
  }
  return url;
}

void CEF_CALLBACK FrameLoadUrl(cef_frame_t* self, const cef_string_t* url) {
  BrowserFrame* frame = UseFrame(self, "load_url");
  BrowserCore* core = frame->core;
  std::wstring text = ToWide(url);
  {
    LogLine line("load-url");
    line.Int("browser", core->id).Int("id", FrameObj::From(self)->info.id).Str("url", text);
    if (!frame->main) line.Word("frame", "sub");
  }
  if (!frame->main) return;
  {
    EngineLock lock;
    core->url = LoadedAddress(text);
    core->shown_url.clear();
  }
  if (core->hwnd != nullptr) InvalidateRect(core->hwnd, nullptr, TRUE);
  // The load's end is told later, on the window's thread.
  PostToBrowserThread(core, &NotifyLoadEnd, nullptr);
}

void CEF_CALLBACK FrameExecuteJavaScript(cef_frame_t* self, const cef_string_t* code,
                                         const cef_string_t* script_url, int start_line) {
  BrowserCore* core = UseFrame(self, "execute_java_script")->core;
  Log("execute-script")
      .Int("browser", core->id)
      .Str("code", code)
      .Str("script_url", script_url)
      .Int("start_line", start_line)
      .Int("gui", OnGuiThread() ? 1 : 0);
}

// The history's current entry, named by the address the reader sees.
void CEF_CALLBACK HostGetNavigationEntries(cef_browser_host_t* self,
                                           cef_navigation_entry_visitor_t* visitor,
                                           int current_only) {
  BrowserCore* core = UseHost(self, "get_navigation_entries");
  auto* facts = new enginefake::NavigationEntryFacts();
  {
    EngineLock lock;
    facts->display_url = core->shown_url.empty() ? core->url : core->shown_url;
  }
  if (visitor == nullptr) return;
  cef_navigation_entry_t* entry =
      &NewAnswering<cef_navigation_entry_t>("navigation-entry", core->id, facts)->record;
  const int wants_more = visitor->visit(visitor, entry, 1, 0, 1);
  Log("navigation-entries")
      .Int("browser", core->id)
      .Int("current_only", current_only)
      .Int("more", wants_more)
      .Int("entry_released", InfoOf(entry)->refs == 0 ? 1 : 0)
      .Int("visitor_deleted", ViewerRelease(visitor));
}

cef_browser_host_t* NewHostRecord(BrowserCore* core) {
  HostObj* o = HostObj::Create("host", core->id, core);
  o->record.get_window_handle = &HostGetWindowHandle;
  o->record.get_navigation_entries = &HostGetNavigationEntries;
  o->record.set_zoom_level = &HostSetZoomLevel;
  o->record.find = &HostFind;
  o->record.stop_finding = &HostStopFinding;
  return &o->record;
}

// ---- The browser window ----------------------------------------------------

void Paint(HWND hwnd, BrowserCore* core) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH background = CreateSolidBrush(kBackground);
  FillRect(dc, &rc, background);
  DeleteObject(background);
  if (core->has_focus) {
    HBRUSH frame = CreateSolidBrush(kFocusFrame);
    RECT edges[4] = {{rc.left, rc.top, rc.right, rc.top + 4},
                     {rc.left, rc.bottom - 4, rc.right, rc.bottom},
                     {rc.left, rc.top, rc.left + 4, rc.bottom},
                     {rc.right - 4, rc.top, rc.right, rc.bottom}};
    for (const RECT& e : edges) FillRect(dc, &e, frame);
    DeleteObject(frame);
  }
  std::wstring url;
  {
    EngineLock lock;
    url = core->url;
  }
  std::wstring text = L"Test engine, browser " + std::to_wstring(core->id) +
                      L"\r\n" + (url.empty() ? L"(no address)" : url);
  HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
  RECT text_rc = {rc.left + 12, rc.top + 12, rc.right - 12, rc.bottom - 12};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_rc,
            DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  SelectObject(dc, old_font);
  EndPaint(hwnd, &ps);
}

const char* KeyMessageName(UINT msg) {
  switch (msg) {
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP: return "WM_SYSKEYUP";
    case WM_CHAR: return "WM_CHAR";
    case WM_SYSCHAR: return "WM_SYSCHAR";
  }
  return "?";
}

void LogKey(BrowserCore* core, UINT msg, WPARAM wp, LPARAM lp) {
  bool is_char = msg == WM_CHAR || msg == WM_SYSCHAR;
  DWORD flags = static_cast<DWORD>(lp);
  Log("key")
      .Int("browser", core->id)
      .Word("msg", KeyMessageName(msg))
      .Hex(is_char ? "char" : "vk", wp)
      .Hex("lparam", flags)
      .Int("repeat", flags & 0xFFFF)
      .Hex("scan", (flags >> 16) & 0xFF)
      .Int("extended", (flags >> 24) & 1)
      .Int("alt", (flags >> 29) & 1)
      .Int("previous", (flags >> 30) & 1)
      .Int("up", (flags >> 31) & 1);
}

LRESULT CALLBACK BrowserWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* created = static_cast<BrowserCore*>(cs->lpCreateParams);
    created->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* core = reinterpret_cast<BrowserCore*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (core == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd, core);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      LogKey(core, msg, wp, lp);
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      LogKey(core, msg, wp, lp);
      break;  // the system keys keep their default handling (menus, Alt+F4)
    case WM_SETFOCUS:
      // A WM_SETFOCUS that arrives while the window lacks the focus was
      // posted: the viewer passes its focus on that way, and the engine
      // answers by taking it.
      if (GetFocus() != hwnd || core->has_focus) {
        if (GetFocus() != hwnd) SetFocus(hwnd);
        return 0;
      }
      core->has_focus = true;
      Log("focus-gained").Int("browser", core->id).Ptr("from", reinterpret_cast<HWND>(wp));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS:
      core->has_focus = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
      Log("click").Int("browser", core->id).Int("x", GET_X_LPARAM(lp))
          .Int("y", GET_Y_LPARAM(lp));
      SetFocus(hwnd);
      return 0;
    case WM_SIZE: {
      RECT r;
      GetWindowRect(hwnd, &r);
      HWND parent = GetParent(hwnd);
      if (parent != nullptr) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
      Log("size")
          .Int("browser", core->id)
          .Int("width", LOWORD(lp))
          .Int("height", HIWORD(lp))
          .Int("x", r.left)
          .Int("y", r.top)
          .Int("type", wp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case kRunMessage: {
      GuiTask* task = reinterpret_cast<GuiTask*>(lp);
      task->fn(core, task->arg);
      delete task;
      return 0;
    }
    case WM_DESTROY: {
      // Work still posted to the window runs now: nothing is lost. A quit
      // request comes out of the filtered queue too; it is put back.
      MSG pending;
      while (PeekMessageW(&pending, hwnd, kRunMessage, kRunMessage, PM_REMOVE)) {
        if (pending.message != kRunMessage) {
          if (pending.message == WM_QUIT) PostQuitMessage(static_cast<int>(pending.wParam));
          break;
        }
        GuiTask* task = reinterpret_cast<GuiTask*>(pending.lParam);
        task->fn(core, task->arg);
        delete task;
      }
      Log("window-destroyed").Int("browser", core->id).Ptr("hwnd", hwnd);
      return 0;
    }
    case WM_NCDESTROY: {
      EngineLock lock;
      core->window_destroyed = true;
      break;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool RegisterWindowClass() {
  if (g_class_registered) return true;
  WNDCLASSEXW wc;
  ZeroMemory(&wc, sizeof(wc));
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &BrowserWindowProc;
  wc.hInstance = Engine().module;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kWindowClass;
  g_class_registered = RegisterClassExW(&wc) != 0;
  return g_class_registered;
}

void LogBrowserSettings(long id, const cef_browser_settings_t* s) {
  if (s == nullptr) {
    Log("browser-settings").Int("browser", id).Int("null", 1);
    return;
  }
  Log("browser-settings")
      .Int("browser", id)
      .Int("size", static_cast<long long>(s->size))
      .Int("windowless_frame_rate", s->windowless_frame_rate)
      .Str("standard_font_family", &s->standard_font_family)
      .Str("fixed_font_family", &s->fixed_font_family)
      .Str("serif_font_family", &s->serif_font_family)
      .Str("sans_serif_font_family", &s->sans_serif_font_family)
      .Str("cursive_font_family", &s->cursive_font_family)
      .Str("fantasy_font_family", &s->fantasy_font_family)
      .Int("default_font_size", s->default_font_size)
      .Int("default_fixed_font_size", s->default_fixed_font_size)
      .Int("minimum_font_size", s->minimum_font_size)
      .Int("minimum_logical_font_size", s->minimum_logical_font_size)
      .Str("default_encoding", &s->default_encoding)
      .Int("remote_fonts", s->remote_fonts)
      .Int("javascript", s->javascript)
      .Int("javascript_open_windows", s->javascript_open_windows)
      .Int("javascript_close_windows", s->javascript_close_windows)
      .Int("javascript_access_clipboard", s->javascript_access_clipboard)
      .Int("javascript_dom_paste", s->javascript_dom_paste)
      .Int("caret_browsing", s->caret_browsing)
      .Int("plugins", s->plugins)
      .Int("universal_access_from_file_urls", s->universal_access_from_file_urls)
      .Int("file_access_from_file_urls", s->file_access_from_file_urls)
      .Int("web_security", s->web_security)
      .Int("image_loading", s->image_loading)
      .Int("image_shrink_standalone_to_fit", s->image_shrink_standalone_to_fit)
      .Int("text_area_resize", s->text_area_resize)
      .Int("tab_to_links", s->tab_to_links)
      .Int("local_storage", s->local_storage)
      .Int("databases", s->databases)
      .Int("application_cache", s->application_cache)
      .Int("webgl", s->webgl)
      .Hex("background_color", s->background_color)
      .Str("accept_language_list", &s->accept_language_list);
}


// Keeps the settings for popups, the strings copied into the browser.
void CopySettings(BrowserCore* core, const cef_browser_settings_t* s) {
  ZeroMemory(&core->settings, sizeof(core->settings));
  core->settings.size = sizeof(core->settings);
  if (s == nullptr) return;
  size_t n = s->size < sizeof(core->settings) ? s->size : sizeof(core->settings);
  memcpy(&core->settings, s, n);
  core->settings.size = sizeof(core->settings);
  cef_string_t* fields[] = {
      &core->settings.standard_font_family, &core->settings.fixed_font_family,
      &core->settings.serif_font_family,    &core->settings.sans_serif_font_family,
      &core->settings.cursive_font_family,  &core->settings.fantasy_font_family,
      &core->settings.default_encoding,     &core->settings.accept_language_list};
  static_assert(sizeof(fields) / sizeof(fields[0]) ==
                    sizeof(core->setting_strings) / sizeof(core->setting_strings[0]),
                "one copy per string setting");
  for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) {
    core->setting_strings[i] = ToWide(fields[i]);
    *fields[i] = View(core->setting_strings[i]);
  }
}

void RunNestedLoop(int ms) {
  ULONGLONG deadline = GetTickCount64() + ms;
  long long dispatched = 0;
  bool quit = false;
  WPARAM quit_code = 0;
  for (;;) {
    MSG msg;
    while (!quit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quit_code = msg.wParam;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      ++dispatched;
    }
    ULONGLONG now = GetTickCount64();
    if (quit || now >= deadline) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now),
                              QS_ALLINPUT);
  }
  // The viewer's own loop must still see the quit request.
  if (quit) PostQuitMessage(static_cast<int>(quit_code));
  Log("nest-end").Int("ms", ms).Int("dispatched", dispatched).Int("quit", quit ? 1 : 0);
}

}  // namespace

cef_browser_t* NewBrowserRecord(BrowserCore* core) {
  BrowserObj* o = BrowserObj::Create("browser", core->id, core);
  o->record.get_host = &BrowserGetHost;
  o->record.stop_load = &BrowserStopLoad;
  o->record.get_identifier = &BrowserGetIdentifier;
  o->record.get_main_frame = &BrowserGetMainFrame;
  o->record.get_focused_frame = &BrowserGetFocusedFrame;
  return &o->record;
}

// The main frame of browser n is frame n.
cef_frame_t* NewFrameRecord(BrowserCore* core) {
  auto* facts = new BrowserFrame();
  facts->core = core;
  facts->id = core->id;
  facts->url = [core] {
    EngineLock lock;
    return core->url;
  };
  FrameObj* o = NewAnswering<cef_frame_t>("frame", core->id, facts);
  o->record.load_url = &FrameLoadUrl;
  o->record.execute_java_script = &FrameExecuteJavaScript;
  return &o->record;
}

namespace {

struct GuiWork {
  std::function<void()> work;
  HANDLE done;
};

void RunGuiWork(BrowserCore*, void* arg) {
  auto* w = static_cast<GuiWork*>(arg);
  w->work();
  SetEvent(w->done);
}

}  // namespace

bool OnBrowserThread(const std::function<void()>& work) {
  if (OnGuiThread()) {
    work();
    return true;
  }
  BrowserCore* core = PickBrowser(nullptr);
  if (core == nullptr) return false;
  GuiWork w{work, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (w.done == nullptr) return false;
  const bool posted = PostToBrowserThread(core, &RunGuiWork, &w);
  // Posted work runs, at the latest as the window goes (it runs what is
  // still posted to it): the wait ends.
  if (posted) WaitForSingleObject(w.done, INFINITE);
  CloseHandle(w.done);
  return posted;
}

bool PostToBrowserThread(BrowserCore* core, void (*fn)(BrowserCore*, void*), void* arg) {
  if (core->hwnd == nullptr) return false;
  auto* task = new GuiTask{fn, arg};
  if (PostMessageW(core->hwnd, kRunMessage, 0, reinterpret_cast<LPARAM>(task))) return true;
  delete task;
  return false;
}

cef_frame_t* NewSubFrameRecord(BrowserCore* core, const std::wstring& url) {
  auto* facts = new BrowserFrame();
  facts->core = core;
  facts->id = kSubFrameId;
  facts->main = false;
  facts->url = [url] { return url; };
  facts->parent = [core] { return NewFrameRecord(core); };
  FrameObj* o = NewAnswering<cef_frame_t>("frame", core->id, facts);
  o->record.load_url = &FrameLoadUrl;
  return &o->record;
}

BrowserCore* PickBrowser(cef_client_t** client) {
  EngineLock lock;
  std::vector<BrowserCore*>& list = Engine().browsers;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    BrowserCore* core = *it;
    if (core->window_destroyed) continue;
    if (client != nullptr) {
      *client = core->client;
      if (*client != nullptr) ViewerAddRef(*client);
    }
    return core;
  }
  if (client != nullptr) *client = nullptr;
  return nullptr;
}

void ReleaseDestroyedClients(const char* where) {
  std::vector<std::pair<long, cef_client_t*>> todo;
  {
    EngineLock lock;
    for (BrowserCore* core : Engine().browsers) {
      if (!core->window_destroyed || core->client == nullptr) continue;
      todo.emplace_back(core->id, core->client);
      core->client = nullptr;
    }
  }
  for (const auto& t : todo) {
    Log("client-released")
        .Int("browser", t.first)
        .Word("where", where)
        .Int("deleted", ViewerRelease(t.second));
  }
}

void CloseAllBrowsers() {
  std::vector<BrowserCore*> open;
  {
    EngineLock lock;
    for (BrowserCore* core : Engine().browsers)
      if (!core->window_destroyed) open.push_back(core);
  }
  for (BrowserCore* core : open) {
    Log("browser-open").Int("browser", core->id).Ptr("hwnd", core->hwnd);
    if (core->hwnd != nullptr && IsWindow(core->hwnd) &&
        GetWindowThreadProcessId(core->hwnd, nullptr) == GetCurrentThreadId())
      DestroyWindow(core->hwnd);
    EngineLock lock;
    core->window_destroyed = true;
  }
  ReleaseDestroyedClients("shutdown");
  // The class goes with the library; it stays while a window of it is left
  // (one on another thread, which this thread cannot destroy).
  bool windows_left = false;
  {
    EngineLock lock;
    for (BrowserCore* core : Engine().browsers)
      windows_left = windows_left || (core->hwnd != nullptr && IsWindow(core->hwnd));
  }
  if (g_class_registered && !windows_left) {
    UnregisterClassW(kWindowClass, Engine().module);
    g_class_registered = false;
  }
}

void ScheduleNest(int ms) {
  EngineLock lock;
  g_pump.pending_nests.push_back(ms);
}

void LogPumpStats(const char* where) {
  PumpStats s;
  {
    EngineLock lock;
    s.calls = g_pump.calls;
    s.reentries = g_pump.reentries;
    s.nests = g_pump.nests;
    s.max_gap_ms = g_pump.max_gap_ms;
    s.max_interval_ms = g_pump.max_interval_ms;
  }
  Log("stats")
      .Word("where", where)
      .Int("calls", s.calls)
      .Int("reentries", s.reentries)
      .Int("max_gap_ms", static_cast<long long>(s.max_gap_ms))
      .Int("max_interval_ms", static_cast<long long>(s.max_interval_ms))
      .Int("nests", s.nests);
}

TE_EXPORT cef_browser_t* cef_browser_host_create_browser_sync(
    const cef_window_info_t* wi, cef_client_t* client, const cef_string_t* url,
    const cef_browser_settings_t* settings,
    struct _cef_request_context_t* request_context) {
  long id = InterlockedIncrement(&g_next_browser_id);
  EngineState& engine = Engine();
  {
    LogLine line("create-browser");
    line.Int("browser", id).Str("url", url).Int("window_info", wi != nullptr ? 1 : 0);
    if (wi != nullptr) {
      line.Hex("ex_style", wi->ex_style)
          .Str("window_name", &wi->window_name)
          .Hex("style", wi->style)
          .Int("x", wi->x)
          .Int("y", wi->y)
          .Int("width", wi->width)
          .Int("height", wi->height)
          .Int("parent", wi->parent_window != nullptr ? 1 : 0)
          .Ptr("parent_hwnd", wi->parent_window)
          .Ptr("menu", wi->menu)
          .Int("windowless", wi->windowless_rendering_enabled)
          .Int("transparent", wi->transparent_painting_enabled)
          .Ptr("window", wi->window);
    }
    line.Int("client", client != nullptr ? 1 : 0)
        .Int("request_context", request_context != nullptr ? 1 : 0)
        .Int("gui", OnGuiThread() ? 1 : 0);
  }
  LogBrowserSettings(id, settings);

  const char* failure = nullptr;
  if (!engine.initialized || engine.shutdown_ran)
    failure = "not-initialized";
  else if (!OnGuiThread())
    failure = "wrong-thread";  // the engine creates browsers on its UI thread only
  else if (wi == nullptr)
    failure = "no-window-info";
  if (failure != nullptr) {
    Log("create-browser-failed").Int("browser", id).Word("reason", failure);
    if (client != nullptr)
      Log("client-released").Int("browser", id).Word("where", "failed")
          .Int("deleted", ViewerRelease(client));
    return nullptr;
  }

  auto* core = new BrowserCore();
  core->id = id;
  core->client = client;  // the reference the viewer passed is ours now
  core->url = ToWide(url);
  core->parent = wi->parent_window;
  CopySettings(core, settings);
  HWND hwnd = nullptr;
  if (RegisterWindowClass()) {
    std::wstring name = ToWide(&wi->window_name);
    hwnd = CreateWindowExW(wi->ex_style, kWindowClass, name.c_str(), wi->style,
                           wi->x, wi->y, wi->width, wi->height, wi->parent_window,
                           wi->menu, engine.module, core);
  }
  if (hwnd == nullptr) {
    Log("create-browser-failed").Int("browser", id).Word("reason", "window")
        .Int("error", GetLastError());
    if (client != nullptr)
      Log("client-released").Int("browser", id).Word("where", "failed")
          .Int("deleted", ViewerRelease(client));
    return nullptr;
  }
  {
    EngineLock lock;
    engine.browsers.push_back(core);
  }
  cef_browser_t* browser = NewBrowserRecord(core);
  Log("browser-created")
      .Int("browser", id)
      .Int("id", InfoOf(browser)->id)
      .Ptr("hwnd", core->hwnd)
      .Ptr("parent_hwnd", core->parent);
  return browser;
}

TE_EXPORT void cef_do_message_loop_work() {
  static volatile LONG wrong_thread_logged = 0;
  static volatile LONG outside_logged = 0;
  LONG depth = InterlockedIncrement(&g_pump_depth);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  {
    EngineLock lock;
    ++g_pump.calls;
    if (depth > 1) {
      ++g_pump.reentries;
    } else {
      if (g_pump.ended) {
        double gap = Ms(g_pump.last_end, now);
        if (gap > g_pump.max_gap_ms) g_pump.max_gap_ms = gap;
      }
      if (g_pump.started) {
        double interval = Ms(g_pump.last_start, now);
        if (interval > g_pump.max_interval_ms) g_pump.max_interval_ms = interval;
      }
      g_pump.last_start = now;
      g_pump.started = true;
    }
  }
  if (depth > 1) {
    Log("reentered").Int("depth", depth);
    InterlockedDecrement(&g_pump_depth);
    return;
  }
  if (!OnGuiThread())
    LogOnce(&wrong_thread_logged, "wrong-thread", "cef_do_message_loop_work");
  EngineState& engine = Engine();
  if (engine.initialized && !engine.shutdown_ran) {
    RunUiTasks();
    ReleaseDestroyedClients("pump");
    int nest = 0;
    {
      EngineLock lock;
      if (!g_pump.pending_nests.empty()) {
        nest = g_pump.pending_nests.front();
        g_pump.pending_nests.pop_front();
        ++g_pump.nests;
      }
    }
    if (nest > 0) {
      RunNestedLoop(nest);
    } else if (nest < 0) {
      // Busy without dispatching anything: messages posted meanwhile wait.
      Log("busy-begin").Int("ms", -nest);
      Sleep(static_cast<DWORD>(-nest));
      Log("busy-end").Int("ms", -nest);
    }
  } else {
    LogOnce(&outside_logged, "work-outside-engine", "cef_do_message_loop_work");
  }
  LARGE_INTEGER end;
  QueryPerformanceCounter(&end);
  {
    EngineLock lock;
    g_pump.last_end = end;
    g_pump.ended = true;
  }
  InterlockedDecrement(&g_pump_depth);
}
