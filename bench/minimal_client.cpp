// The least a program can do to show flipbook.html in the engine: the peer
// the viewer's start-up is timed against. It loads libcef.dll as the viewer's
// loader does, with the same engine and browser settings, makes one maximized
// window with the browser in it, and pumps the engine from a 10 ms timer, as
// the viewer does; everything else the viewer does on the way (the
// application window, the key hook, the hint, the title file, the local
// scheme, reference counting) is left out. Built on our declarations alone.
//
// With MINIMAL_LOCAL_SCHEME=1 in its environment (which its sub-processes
// inherit) it also serves the local scheme the least way there is, as the
// peer of the viewer's own handler: the scheme registered as the viewer
// registers it, and for each request the whole file that
// local://<drive>/<path> names, read at once, as application/octet-stream;
// no folders, no ranges, no escapes but %20; and an empty request handler.
#include <windows.h>

#include <float.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "engine/browser_settings.h"
#include "engine/cef_api.h"

namespace {

// ---- the least local scheme ------------------------------------------------

bool LeastLocalScheme() {
  char value[4];
  return GetEnvironmentVariableA("MINIMAL_LOCAL_SCHEME", value, sizeof(value)) == 1 &&
         value[0] == '1';
}

// The handler of one request: the file read whole in process_request.
struct LeastHandler {
  cef_resource_handler_t record;  // first
  std::atomic<long> refs{1};
  std::string body;
  size_t at = 0;
  int status = 404;

  static LeastHandler* Of(cef_resource_handler_t* r) { return reinterpret_cast<LeastHandler*>(r); }
  static LeastHandler* Of(cef_base_t* b) { return reinterpret_cast<LeastHandler*>(b); }
  static void CEF_CALLBACK AddRef(cef_base_t* b) { Of(b)->refs++; }
  static int CEF_CALLBACK Release(cef_base_t* b) {
    if (--Of(b)->refs != 0) return 0;
    delete Of(b);
    return 1;
  }
  static int CEF_CALLBACK HasOneRef(cef_base_t* b) { return Of(b)->refs == 1; }
};

void ReleaseBase(void* record) {
  if (record == nullptr) return;
  cef_base_t* base = static_cast<cef_base_t*>(record);
  base->release(base);
}

cef_string_userfree_utf16_free_fn g_free_string = nullptr;

// local://z/tmp/x.bin as Z:\tmp\x.bin.
std::wstring PathOf(const std::wstring& url) {
  const size_t start = url.find(L"://");
  if (start == std::wstring::npos) return std::wstring();
  std::wstring rest = url.substr(start + 3);
  rest = rest.substr(0, rest.find_first_of(L"?#"));
  const size_t slash = rest.find(L'/');
  if (slash == std::wstring::npos) return std::wstring();
  std::wstring path = rest.substr(0, slash) + L":" + rest.substr(slash);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  for (size_t at; (at = path.find(L"%20")) != std::wstring::npos;) path.replace(at, 3, L" ");
  return path;
}

int CEF_CALLBACK ProcessRequest(cef_resource_handler_t* self, cef_request_t* request,
                                cef_callback_t* callback) {
  LeastHandler* h = LeastHandler::Of(self);
  cef_string_userfree_t url = request->get_url(request);
  const std::wstring path = PathOf(std::wstring(url->str, url->length));
  g_free_string(url);
  ReleaseBase(request);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size)) {
      h->body.resize(static_cast<size_t>(size.QuadPart));
      DWORD got = 0;
      if (ReadFile(file, &h->body[0], static_cast<DWORD>(h->body.size()), &got, nullptr) &&
          got == h->body.size())
        h->status = 200;
    }
    CloseHandle(file);
  }
  if (h->status != 200) h->body.clear();
  callback->cont(callback);
  ReleaseBase(callback);
  return 1;
}

void CEF_CALLBACK GetResponseHeaders(cef_resource_handler_t* self, cef_response_t* response,
                                     int64* length, cef_string_t*) {
  LeastHandler* h = LeastHandler::Of(self);
  static const std::wstring kType = L"application/octet-stream";
  const cef_string_t type = {const_cast<wchar_t*>(kType.c_str()), kType.size(), nullptr};
  response->set_status(response, h->status);
  response->set_mime_type(response, &type);
  ReleaseBase(response);
  *length = static_cast<int64>(h->body.size());
}

int CEF_CALLBACK ReadResponse(cef_resource_handler_t* self, void* out, int count, int* read,
                              cef_callback_t* callback) {
  LeastHandler* h = LeastHandler::Of(self);
  const size_t n = std::min(static_cast<size_t>(count), h->body.size() - h->at);
  memcpy(out, h->body.data() + h->at, n);
  h->at += n;
  *read = static_cast<int>(n);
  ReleaseBase(callback);
  return n > 0 ? 1 : 0;
}

int CEF_CALLBACK NoCookie(cef_resource_handler_t*, const struct _cef_cookie_t*) { return 0; }
void CEF_CALLBACK Cancel(cef_resource_handler_t*) {}

cef_resource_handler_t* CEF_CALLBACK CreateHandler(cef_scheme_handler_factory_t*,
                                                   cef_browser_t* browser, cef_frame_t* frame,
                                                   const cef_string_t*, cef_request_t* request) {
  ReleaseBase(browser);
  ReleaseBase(frame);
  ReleaseBase(request);
  auto* h = new LeastHandler();
  memset(&h->record, 0, sizeof(h->record));
  h->record.base = {sizeof(cef_resource_handler_t), &LeastHandler::AddRef,
                    &LeastHandler::Release, &LeastHandler::HasOneRef};
  h->record.process_request = &ProcessRequest;
  h->record.get_response_headers = &GetResponseHeaders;
  h->record.read_response = &ReadResponse;
  h->record.can_get_cookie = &NoCookie;
  h->record.can_set_cookie = &NoCookie;
  h->record.cancel = &Cancel;
  return &h->record;
}

// The factory and the application object live as long as the process.
void CEF_CALLBACK KeepBase(cef_base_t*) {}
int CEF_CALLBACK KeepBaseRelease(cef_base_t*) { return 0; }
int CEF_CALLBACK KeepBaseOne(cef_base_t*) { return 1; }

cef_scheme_handler_factory_t g_factory = [] {
  cef_scheme_handler_factory_t f = cef_scheme_handler_factory_t();
  f.base = {sizeof(f), &KeepBase, &KeepBaseRelease, &KeepBaseOne};
  f.create = &CreateHandler;
  return f;
}();

void CEF_CALLBACK RegisterSchemes(cef_app_t*, cef_scheme_registrar_t* registrar) {
  static const std::wstring kScheme = L"local";
  const cef_string_t name = {const_cast<wchar_t*>(kScheme.c_str()), kScheme.size(), nullptr};
  registrar->add_custom_scheme(registrar, &name, 1, 1, 1);
  ReleaseBase(registrar);
}
void CEF_CALLBACK CommandLine(cef_app_t*, const cef_string_t*, struct _cef_command_line_t* c) {
  ReleaseBase(c);
}
void* CEF_CALLBACK NoHandler(cef_app_t*) { return nullptr; }

cef_app_t g_app = [] {
  cef_app_t a = cef_app_t();
  a.base = {sizeof(a), &KeepBase, &KeepBaseRelease, &KeepBaseOne};
  a.on_before_command_line_processing = &CommandLine;
  a.on_register_custom_schemes = &RegisterSchemes;
  using Getter = decltype(a.get_resource_bundle_handler);
  a.get_resource_bundle_handler = reinterpret_cast<Getter>(&NoHandler);
  a.get_browser_process_handler =
      reinterpret_cast<decltype(a.get_browser_process_handler)>(&NoHandler);
  a.get_render_process_handler =
      reinterpret_cast<decltype(a.get_render_process_handler)>(&NoHandler);
  return a;
}();

const wchar_t kWindowClass[] = L"MinimalClient";

cef_do_message_loop_work_fn g_work = nullptr;
cef_browser_t* g_browser = nullptr;

// The client lives as long as the process: counting its references would
// change nothing. Its handler slots stay empty, the engine's defaults;
// serving the local scheme, it has a request handler whose slots are all
// empty. The engine asks a client's request handler about every request it
// makes, which costs the same whatever the handler answers, and the viewer
// cannot do without one: a peer without it would count that cost as the
// local handler's.
void CEF_CALLBACK KeepAddRef(cef_base_t*) {}
int CEF_CALLBACK KeepRelease(cef_base_t*) { return 0; }
int CEF_CALLBACK KeepHasOneRef(cef_base_t*) { return 1; }
cef_request_handler_t g_request_handler = [] {
  cef_request_handler_t h = cef_request_handler_t();
  h.base = {sizeof(h), &KeepAddRef, &KeepRelease, &KeepHasOneRef};
  return h;
}();
cef_request_handler_t* CEF_CALLBACK GetRequestHandler(cef_client_t*) { return &g_request_handler; }
cef_client_t MakeClient(bool local_scheme) {
  cef_client_t client = cef_client_t();
  client.base = {sizeof(cef_client_t), &KeepAddRef, &KeepRelease, &KeepHasOneRef};
  if (local_scheme) client.get_request_handler = &GetRequestHandler;
  return client;
}
cef_client_t g_client;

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
  const bool local_scheme = LeastLocalScheme();
  g_client = MakeClient(local_scheme);
  cef_app_t* app = local_scheme ? &g_app : nullptr;
  g_free_string = api.string_userfree_free;
  // A sub-process of the engine ends here with its own exit code.
  const int code = api.execute_process(&args, app, nullptr);
  if (code >= 0) return code;

  // The loader's settings, with separate processes as in the viewer.
  cef_settings_t settings = ViewerEngineSettings(false);
  if (!api.initialize(&args, &settings, app, nullptr)) return 4;
  if (local_scheme) {
    static const std::wstring kScheme = L"local";
    const cef_string_t name = {const_cast<wchar_t*>(kScheme.c_str()), kScheme.size(), nullptr};
    const cef_string_t domain = {nullptr, 0, nullptr};
    api.register_scheme_handler_factory(&name, &domain, &g_factory);
  }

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
