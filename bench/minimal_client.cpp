// The least a program can do to show flipbook.html in the engine: the peer
// the viewer's start-up is timed against. It loads libcef.dll as the viewer's
// loader does, with the same engine and browser settings, makes one maximized
// window with the browser in it, and pumps the engine from a 10 ms timer, as
// the viewer does; everything else the viewer does on the way (the
// application window, the key hook, the hint, the title file, the local
// scheme, reference counting) is left out. Built on our declarations alone.
#include <windows.h>

#include <float.h>

#include <string>

#include "engine/browser_settings.h"
#include "engine/cef_api.h"

namespace {

const wchar_t kWindowClass[] = L"MinimalClient";

cef_do_message_loop_work_fn g_work = nullptr;
cef_browser_t* g_browser = nullptr;

// The client lives as long as the process: counting its references would
// change nothing. Its handler slots stay empty, the engine's defaults.
void CEF_CALLBACK KeepAddRef(cef_base_t*) {}
int CEF_CALLBACK KeepRelease(cef_base_t*) { return 0; }
int CEF_CALLBACK KeepHasOneRef(cef_base_t*) { return 1; }
cef_client_t MakeClient() {
  cef_client_t client = cef_client_t();
  client.base = {sizeof(cef_client_t), &KeepAddRef, &KeepRelease, &KeepHasOneRef};
  return client;
}
cef_client_t g_client = MakeClient();

std::wstring PagePath() {
  wchar_t exe[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring path(exe, n);
  path.erase(path.rfind(L'\\') + 1);
  return path + L"flipbook.html";
}

void CALLBACK Pump(HWND, UINT, UINT_PTR, DWORD) {
  if (g_work != nullptr) g_work();
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_SIZE:
      if (g_browser != nullptr) {
        cef_browser_host_t* host = g_browser->get_host(g_browser);
        HWND window = host->get_window_handle(host);
        host->base.release(&host->base);
        SetWindowPos(window, nullptr, 0, 0, LOWORD(lparam), HIWORD(lparam),
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_ERASEBKGND:
      if (g_browser != nullptr) return 1;
      break;
    case WM_DESTROY:
      // As the viewer does: the browser stops and goes before its window.
      if (g_browser != nullptr) {
        g_browser->stop_load(g_browser);
        g_browser->base.release(&g_browser->base);
        g_browser = nullptr;
      }
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // The engine's code expects floating-point exceptions to be masked.
  _control87(_MCW_EM, _MCW_EM);
  HMODULE library = LoadLibraryW(L"libcef.dll");
  if (library == nullptr) return 2;
  // The loader asks for every export before it uses any; so does this.
  CefApi api;
  if (!LookUpCefExports(library, api)) return 3;
  g_work = api.do_message_loop_work;

  cef_main_args_t args = {instance};
  // A sub-process of the engine ends here with its own exit code.
  const int code = api.execute_process(&args, nullptr, nullptr);
  if (code >= 0) return code;

  // The loader's settings, with separate processes as in the viewer.
  cef_settings_t settings = ViewerEngineSettings(false);
  if (!api.initialize(&args, &settings, nullptr, nullptr)) return 4;

  WNDCLASSEXW wc = WNDCLASSEXW();
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &WndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, kWindowClass, L"Minimal client",
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                              instance, nullptr);
  if (hwnd == nullptr) {
    api.shutdown();
    return 5;
  }
  // Maximized before the browser is made, so that it starts at its final size.
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);

  RECT client;
  GetClientRect(hwnd, &client);
  cef_window_info_t info = cef_window_info_t();
  info.style = kBrowserWindowStyle;
  info.width = client.right - client.left;
  info.height = client.bottom - client.top;
  info.parent_window = hwnd;
  const cef_browser_settings_t browser_settings = ViewerBrowserSettings();
  const std::wstring page = PagePath();
  const cef_string_t url = {const_cast<wchar_t*>(page.c_str()), page.size(), nullptr};
  g_browser = api.create_browser_sync(&info, &g_client, &url, &browser_settings, nullptr);

  const UINT_PTR timer = SetTimer(nullptr, 0, 10, &Pump);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, timer);
  api.shutdown();
  return 0;
}
