// A test's eyes and hands inside Wine: reads commands from standard input,
// one per line, and answers each with one line of JSON on standard output.
//
//   wait-window <class> <timeout-ms>   a visible top-level window of the class
//   wait-dialog <timeout-ms>           a visible message box (#32770)
//   windows <class>                    every visible top-level window of the class
//   info <hwnd>                        style, rectangles, placement, caption
//   tree <hwnd>                        the window's descendants
//   dialog-text <hwnd>                 caption and static texts of a dialog
//   post <hwnd> <msg> <wparam> <lparam>
//   move <hwnd> <x> <y> <width> <height>  SetWindowPos, as a drag of the frame ends
//   click <hwnd> <button-id>           presses a dialog button
//   focus <hwnd>                       brings the window to the front, focuses it
//   focused                            the focused window of the foreground thread
//   exists <hwnd>
//   ping <hwnd> <timeout-ms>           whether the window's thread answers in time
//   lock <path>                        opens the file without sharing, and keeps it
//   doom <path>                        marks the file for deletion and keeps it open:
//                                      it is still found, but no longer opens
//   unlock <path>                      closes what lock or doom kept
//   quit
#include <windows.h>

#include <cstdio>
#include <map>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "utf8.h"

namespace {

std::string Json(const std::wstring& w) {
  std::string s = Utf8(w), out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Rect(const RECT& r) {
  std::ostringstream o;
  o << "[" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "]";
  return o.str();
}

std::wstring ClassOf(HWND h) {
  wchar_t name[256] = L"";
  GetClassNameW(h, name, 256);
  return name;
}

// GetWindowTextW counts the terminator in its limit, hence the extra unit. The length asked for
// first is only an upper bound, so the string is cut to what was really copied; a window without
// text gives an empty string.
std::wstring TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::wstring t(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(h, &t[0], n + 1);
  t.resize(static_cast<size_t>(n));
  return t;
}

// Base 0 takes the decimal numbers Hwnd prints as well as 0x hexadecimal. Text that does not start
// with a number throws, and main answers that with "bad arguments".
HWND ParseHwnd(const std::string& s) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(s, nullptr, 0)));
}

std::string Hwnd(HWND h) {
  std::ostringstream o;
  o << reinterpret_cast<uintptr_t>(h);
  return o.str();
}

// Reaches FindTop through the LPARAM of EnumWindows; found stays null when no window matches.
struct Search {
  std::wstring class_name;
  HWND found = nullptr;
};

// Returning FALSE stops the enumeration, so found is the first match, where CollectTop goes on and
// gathers them all.
BOOL CALLBACK FindTop(HWND h, LPARAM p) {
  auto* s = reinterpret_cast<Search*>(p);
  if (IsWindowVisible(h) && ClassOf(h) == s->class_name) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

struct Collect {
  std::wstring class_name;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTop(HWND h, LPARAM p) {
  auto* c = reinterpret_cast<Collect*>(p);
  if (IsWindowVisible(h) && ClassOf(h) == c->class_name) c->found.push_back(h);
  return TRUE;
}

// Looks at least once, even with a timeout of 0, and then every 50 ms. The unsigned subtraction
// survives the wrap of GetTickCount: from 0xFFFFFFF0 to 0x10 is still 0x20, or 32 ms.
HWND WaitTop(const std::wstring& class_name, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    Search s{class_name};
    EnumWindows(&FindTop, reinterpret_cast<LPARAM>(&s));
    if (s.found != nullptr || GetTickCount() - start > timeout_ms) return s.found;
    Sleep(50);
  }
}

// "rect" is in screen coordinates while "client" starts at 0,0, so "origin" tells where the client
// area's corner lies on the screen. "normal" is the restored rectangle, also while the window is
// maximised or minimised.
std::string Info(HWND h) {
  std::ostringstream o;
  RECT window, client;
  GetWindowRect(h, &window);
  GetClientRect(h, &client);
  WINDOWPLACEMENT wp;
  // The size must be filled in before the call, or GetWindowPlacement fails; the same goes for
  // cbSize of MONITORINFO below.
  wp.length = sizeof(wp);
  GetWindowPlacement(h, &wp);
  MONITORINFO mi;
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  POINT origin = {0, 0};
  ClientToScreen(h, &origin);
  o << "{\"hwnd\":" << Hwnd(h) << ",\"class\":" << Json(ClassOf(h))
    << ",\"caption\":" << Json(TextOf(h))
    << ",\"style\":" << static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE))
    << ",\"exstyle\":" << static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE))
    << ",\"rect\":" << Rect(window) << ",\"client\":" << Rect(client)
    << ",\"origin\":[" << origin.x << "," << origin.y << "]"
    << ",\"zoomed\":" << (IsZoomed(h) ? "true" : "false")
    << ",\"iconic\":" << (IsIconic(h) ? "true" : "false")
    << ",\"visible\":" << (IsWindowVisible(h) ? "true" : "false")
    << ",\"show_cmd\":" << wp.showCmd << ",\"normal\":" << Rect(wp.rcNormalPosition)
    << ",\"monitor\":" << Rect(mi.rcMonitor) << ",\"work\":" << Rect(mi.rcWork)
    << ",\"owner\":" << Hwnd(GetWindow(h, GW_OWNER))
    << ",\"parent\":" << Hwnd(GetParent(h)) << ",\"pid\":" << pid
    << ",\"thread\":" << GetWindowThreadProcessId(h, nullptr) << "}";
  return o.str();
}

// Flattens the tree depth first: each child is followed by its own descendants before its next
// sibling, and depth (0 for direct children) lets the reader rebuild the nesting.
void Tree(HWND h, std::vector<std::string>& out, int depth) {
  for (HWND c = GetWindow(h, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(c, &r);
    // Treats the RECT as its two corner points and moves them from the screen into the client area
    // of the direct parent: a child at 110,220 on the screen, in a parent whose client area starts
    // at 100,200, gives 10,20.
    MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
    std::ostringstream o;
    o << "{\"hwnd\":" << Hwnd(c) << ",\"class\":" << Json(ClassOf(c))
      << ",\"depth\":" << depth << ",\"thread\":" << GetWindowThreadProcessId(c, nullptr)
      << ",\"style\":" << static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE))
      << ",\"rect\":" << Rect(r)
      << ",\"visible\":" << (IsWindowVisible(c) ? "true" : "false") << "}";
    out.push_back(o.str());
    Tree(c, out, depth + 1);
  }
}

// EnumChildWindows also reaches nested children, so statics inside a panel count too. The texts
// are stored already quoted, ready to be joined with commas.
BOOL CALLBACK CollectTexts(HWND h, LPARAM p) {
  auto* texts = reinterpret_cast<std::vector<std::string>*>(p);
  if (ClassOf(h) == L"Static") {
    std::wstring t = TextOf(h);
    if (!t.empty()) texts->push_back(Json(t));
  }
  return TRUE;
}

}  // namespace

// Every command but quit gets exactly one line in reply, so the caller can write one line, read
// one line and stay in step.
int main() {
  // Keyed by the path as it was typed. A handle here stays open until unlock, or until the process
  // ends.
  std::map<std::string, HANDLE> locks;
  std::string line;
  // Flushes after each output; otherwise an answer written to a pipe would sit in the buffer while
  // the caller waits for it.
  std::cout.setf(std::ios::unitbuf);
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "quit") break;
    // The handlers that take a handle parse it before they print, so a failed parse leaves no
    // half-written answer ahead of the error line.
    try {
      if (cmd == "wait-window") {
        std::string name;
        // A missing field leaves this default in place, because the extraction fails before it
        // stores anything.
        DWORD timeout = 10000;
        in >> name >> timeout;
        // Widened unit by unit, which is right for ASCII class names; the extraction above ends
        // the name at the first blank.
        HWND h = WaitTop(std::wstring(name.begin(), name.end()), timeout);
        std::cout << (h ? Info(h) : "null") << "\n";
      } else if (cmd == "windows") {
        std::string name;
        in >> name;
        Collect c{std::wstring(name.begin(), name.end())};
        EnumWindows(&CollectTop, reinterpret_cast<LPARAM>(&c));
        std::cout << "[";
        for (size_t i = 0; i < c.found.size(); ++i) std::cout << (i ? "," : "") << Info(c.found[i]);
        std::cout << "]\n";
      } else if (cmd == "wait-dialog") {
        DWORD timeout = 10000;
        in >> timeout;
        HWND h = WaitTop(L"#32770", timeout);
        std::cout << (h ? Info(h) : "null") << "\n";
      } else if (cmd == "info") {
        std::string h;
        in >> h;
        HWND hwnd = ParseHwnd(h);
        std::cout << (IsWindow(hwnd) ? Info(hwnd) : "null") << "\n";
      } else if (cmd == "tree") {
        std::string h;
        in >> h;
        std::vector<std::string> items;
        Tree(ParseHwnd(h), items, 0);
        std::cout << "[";
        for (size_t i = 0; i < items.size(); ++i) std::cout << (i ? "," : "") << items[i];
        std::cout << "]\n";
      } else if (cmd == "dialog-text") {
        std::string h;
        in >> h;
        HWND hwnd = ParseHwnd(h);
        std::vector<std::string> texts;
        EnumChildWindows(hwnd, &CollectTexts, reinterpret_cast<LPARAM>(&texts));
        std::cout << "{\"caption\":" << Json(TextOf(hwnd)) << ",\"texts\":[";
        for (size_t i = 0; i < texts.size(); ++i) std::cout << (i ? "," : "") << texts[i];
        std::cout << "]}\n";
      } else if (cmd == "post") {
        std::string h;
        unsigned long long msg = 0, w = 0, l = 0;
        in >> h >> msg >> w >> l;
        // True means the message was queued, not that the window has handled it. The message
        // number and both parameters are read as decimal; only the handle may be hexadecimal.
        BOOL ok = PostMessageW(ParseHwnd(h), static_cast<UINT>(msg), static_cast<WPARAM>(w),
                               static_cast<LPARAM>(l));
        std::cout << (ok ? "true" : "false") << "\n";
      } else if (cmd == "move") {
        std::string h;
        int x = 0, y = 0, width = 0, height = 0;
        in >> h >> x >> y >> width >> height;
        BOOL ok = SetWindowPos(ParseHwnd(h), nullptr, x, y, width, height,
                               SWP_NOZORDER | SWP_NOACTIVATE);
        std::cout << (ok ? "true" : "false") << "\n";
      } else if (cmd == "click") {
        std::string h;
        int id = IDOK;
        in >> h >> id;
        HWND hwnd = ParseHwnd(h);
        // The same WM_COMMAND a pressed button sends to its dialog, but posted, so the probe does
        // not wait while the handler runs, for instance when it opens another dialog.
        BOOL ok = PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                               reinterpret_cast<LPARAM>(GetDlgItem(hwnd, id)));
        std::cout << (ok ? "true" : "false") << "\n";
      } else if (cmd == "focus") {
        std::string h;
        in >> h;
        HWND hwnd = ParseHwnd(h);
        // Only a top-level window can come to the foreground, so a child is traced up to its root
        // first. The reply does not carry the call's result; "focused" shows where the focus went.
        SetForegroundWindow(GetAncestor(hwnd, GA_ROOT));
        std::cout << "true\n";
      } else if (cmd == "focused") {
        GUITHREADINFO gi;
        gi.cbSize = sizeof(gi);
        // Thread 0 stands for the foreground thread, whichever process owns it.
        GetGUIThreadInfo(0, &gi);
        std::cout << "{\"focus\":" << Hwnd(gi.hwndFocus) << ",\"active\":" << Hwnd(gi.hwndActive)
                  << ",\"focus_class\":" << Json(gi.hwndFocus ? ClassOf(gi.hwndFocus) : L"")
                  << "}\n";
      } else if (cmd == "lock" || cmd == "doom" || cmd == "unlock") {
        std::string rest;
        // Takes the rest of the line, so paths may contain spaces. unlock must spell the path just
        // as lock or doom did, since this text is the key.
        std::getline(in >> std::ws, rest);
        if (cmd != "unlock") {
          // UTF-16 never needs more units than UTF-8 needs bytes (three bytes make one unit, four
          // make two), so this size is enough; the resize then cuts it to the units written.
          std::wstring path(rest.size(), L'\0');
          path.resize(static_cast<size_t>(MultiByteToWideChar(
              CP_UTF8, 0, rest.data(), static_cast<int>(rest.size()), &path[0],
              static_cast<int>(path.size()))));
          const bool doom = cmd == "doom";
          // lock shares nothing, so later opens fail on sharing. doom shares everything, so that
          // the pending deletion and not the sharing mode is what refuses them.
          HANDLE h = CreateFileW(path.c_str(), doom ? DELETE : GENERIC_READ,
                                 doom ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
          if (h != INVALID_HANDLE_VALUE && doom) {
            FILE_DISPOSITION_INFO info = {TRUE};
            // If the file cannot be marked, the handle is closed again and the answer is false, so
            // nothing stays held.
            if (!SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof(info))) {
              CloseHandle(h);
              h = INVALID_HANDLE_VALUE;
            }
          }
          if (h != INVALID_HANDLE_VALUE) locks[rest] = h;
          std::cout << (h != INVALID_HANDLE_VALUE ? "true" : "false") << "\n";
        } else {
          auto it = locks.find(rest);
          if (it != locks.end()) {
            // Closing a doomed file's handle also lets its deletion complete, once no one else has
            // it open. A path that is not held still answers true.
            CloseHandle(it->second);
            locks.erase(it);
          }
          std::cout << "true\n";
        }
      } else if (cmd == "ping") {
        std::string h;
        UINT timeout = 1000;
        in >> h >> timeout;
        DWORD_PTR result = 0;
        DWORD start = GetTickCount();
        // WM_NULL asks nothing of the window, so an answer shows only that its thread handles
        // messages. With SMTO_ABORTIFHUNG the call can give up before the timeout when the system
        // already counts the thread as hung, so "ms" may be short on a failure.
        LRESULT ok = SendMessageTimeoutW(ParseHwnd(h), WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                         timeout, &result);
        std::cout << "{\"answered\":" << (ok ? "true" : "false")
                  << ",\"ms\":" << (GetTickCount() - start) << "}\n";
      } else if (cmd == "exists") {
        std::string h;
        in >> h;
        std::cout << (IsWindow(ParseHwnd(h)) ? "true" : "false") << "\n";
      } else {
        std::cout << "{\"error\":\"unknown command\"}\n";
      }
    } catch (...) {
      std::cout << "{\"error\":\"bad arguments\"}\n";
    }
  }
  return 0;
}
