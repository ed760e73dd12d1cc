// Misuses the test engine on purpose, once each way it is meant to catch,
// so that check.py can see each misuse reported in the log.
//
//   testengine_check misuse         the misuses below, then a clean shutdown
//                                   (needs TESTCEF_LOG); exit code 0 when the
//                                   engine answered as it should
//   testengine_check trap           calls a slot the engine leaves unfilled:
//                                   the engine ends the process (code 70)
//   testengine_check initfail       start-up against an engine whose
//                                   cef_initialize fails
//                                   (TESTCEF_INITIALIZE_RESULT=0)
//   testengine_check exports [dll]  looks up the required exports in dll
//                                   (default: libcef.dll by plain name);
//                                   prints each missing one, exit code = their
//                                   number; the library is left loaded, so the
//                                   engine sees the process end
//   ... --type=<kind> ...           the engine's sub-process: hands the process
//                                   to cef_execute_process and exits with 0
//
// The engine is loaded by plain name, so the libcef.dll beside this program
// is the one used.
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/cef_capi.h"
#include "engine/cef_exports.h"

namespace {

int g_failures = 0;

void Expect(bool ok, const char* what) {
  if (ok) return;
  ++g_failures;
  printf("FAIL: %s\n", what);
  fflush(stdout);
}

int Verdict() {
  printf("%s: %d failure(s)\n", g_failures == 0 ? "PASS" : "FAIL", g_failures);
  return g_failures == 0 ? 0 : 1;
}

struct Api {
  cef_execute_process_fn execute_process;
  cef_initialize_fn initialize;
  cef_shutdown_fn shutdown;
  cef_do_message_loop_work_fn work;
  cef_browser_host_create_browser_sync_fn create_browser;
  cef_string_userfree_utf16_free_fn userfree_free;
  cef_string_multimap_alloc_fn multimap_alloc;
  cef_string_multimap_size_fn multimap_size;
  cef_string_multimap_free_fn multimap_free;
} g_api;

template <typename F>
void Find(HMODULE library, F& slot, const char* name) {
  slot = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  if (slot == nullptr) printf("FAIL: no %s\n", name);
}

HMODULE LoadEngine() {
  HMODULE library = LoadLibraryW(L"libcef.dll");
  if (library == nullptr) {
    printf("FAIL: libcef.dll not loaded (%lu)\n", GetLastError());
    return nullptr;
  }
  Find(library, g_api.execute_process, "cef_execute_process");
  Find(library, g_api.initialize, "cef_initialize");
  Find(library, g_api.shutdown, "cef_shutdown");
  Find(library, g_api.work, "cef_do_message_loop_work");
  Find(library, g_api.create_browser, "cef_browser_host_create_browser_sync");
  Find(library, g_api.userfree_free, "cef_string_userfree_utf16_free");
  Find(library, g_api.multimap_alloc, "cef_string_multimap_alloc");
  Find(library, g_api.multimap_size, "cef_string_multimap_size");
  Find(library, g_api.multimap_free, "cef_string_multimap_free");
  return library;
}

void Release(void* record) {
  auto* base = static_cast<cef_base_t*>(record);
  if (base != nullptr) base->release(base);
}

// A record of ours with a count; its memory is never given back.
template <typename Struct>
struct Counted {
  Struct record;
  volatile LONG refs;

  static Counted* Make() {
    auto* c = new Counted();
    std::memset(&c->record, 0, sizeof(c->record));
    c->record.base.size = sizeof(Struct);
    c->record.base.add_ref = &AddRef;
    c->record.base.release = &ReleaseThunk;
    c->record.base.has_one_ref = &HasOneRef;
    c->refs = 1;
    return c;
  }
  // The record with a new reference for the receiver.
  Struct* Pass() {
    InterlockedIncrement(&refs);
    return &record;
  }
  static Counted* From(void* p) { return static_cast<Counted*>(p); }
  static void CEF_CALLBACK AddRef(cef_base_t* self) {
    InterlockedIncrement(&From(self)->refs);
  }
  static int CEF_CALLBACK ReleaseThunk(cef_base_t* self);
  static int CEF_CALLBACK HasOneRef(cef_base_t* self) {
    return From(self)->refs == 1 ? 1 : 0;
  }
};

// Set while the engine lets go of the client inside the pump: the release
// then calls the pump again, which the engine must catch.
bool g_reenter_on_client_release = false;

template <typename Struct>
int CEF_CALLBACK Counted<Struct>::ReleaseThunk(cef_base_t* self) {
  if (std::is_same<Struct, cef_client_t>::value && g_reenter_on_client_release) {
    g_reenter_on_client_release = false;
    g_api.work();
  }
  return InterlockedDecrement(&From(self)->refs) == 0 ? 1 : 0;
}

// ---- The application object ----------------------------------------------

// What the app does with the command-line record: let it go, or call its
// first method (is_valid), which the engine leaves as a trap.
bool g_call_command_line = false;

void CEF_CALLBACK OnBeforeCommandLine(cef_app_t*, const cef_string_t*,
                                      struct _cef_command_line_t* command_line) {
  if (g_call_command_line) {
    using IsValid = int(CEF_CALLBACK*)(void* self);
    auto* slots = reinterpret_cast<IsValid*>(
        reinterpret_cast<char*>(command_line) + sizeof(cef_base_t));
    slots[0](command_line);
    printf("FAIL: the trapped call came back\n");
  }
  Release(command_line);
}

void CEF_CALLBACK OnRegisterCustomSchemes(cef_app_t*, cef_scheme_registrar_t* registrar) {
  std::wstring local = L"local";
  cef_string_t name = {&local[0], local.size(), nullptr};
  registrar->add_custom_scheme(registrar, &name, 1, 1, 0);
  Release(registrar);
}

struct _cef_resource_bundle_handler_t* CEF_CALLBACK NoBundle(cef_app_t*) {
  return nullptr;
}
struct _cef_browser_process_handler_t* CEF_CALLBACK NoBrowserHandler(cef_app_t*) {
  return nullptr;
}
// Beyond the record's size field: the engine must not call it.
struct _cef_render_process_handler_t* CEF_CALLBACK BeyondSize(cef_app_t*) {
  printf("FAIL: a slot beyond the record's size was called\n");
  ExitProcess(3);
}

// The record's size field ends before get_render_process_handler, whose
// slot is set all the same.
Counted<cef_app_t>* MakeApp() {
  auto* app = Counted<cef_app_t>::Make();
  app->record.on_before_command_line_processing = &OnBeforeCommandLine;
  app->record.on_register_custom_schemes = &OnRegisterCustomSchemes;
  app->record.get_resource_bundle_handler = &NoBundle;
  app->record.get_browser_process_handler = &NoBrowserHandler;
  app->record.get_render_process_handler = &BeyondSize;
  app->record.base.size = offsetof(cef_app_t, get_render_process_handler);
  return app;
}

cef_settings_t Settings() {
  cef_settings_t settings;
  std::memset(&settings, 0, sizeof(settings));
  settings.size = sizeof(settings);
  settings.log_severity = LOGSEVERITY_DISABLE;
  return settings;
}

// ---- The misuses ------------------------------------------------------------

HWND MakeWindow() {
  WNDCLASSEXW wc;
  std::memset(&wc, 0, sizeof(wc));
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TestEngineCheckWindow";
  if (RegisterClassExW(&wc) == 0) return nullptr;
  return CreateWindowExW(0, wc.lpszClassName, L"testengine_check",
                         WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                         400, 300, nullptr, nullptr, wc.hInstance, nullptr);
}

struct BrowserArgs {
  cef_window_info_t window_info;
  cef_browser_settings_t settings;
  cef_string_t url;
};

BrowserArgs BrowserIn(HWND parent) {
  BrowserArgs a;
  std::memset(&a, 0, sizeof(a));
  a.window_info.style = WS_CHILD | WS_VISIBLE;
  a.window_info.width = 200;
  a.window_info.height = 100;
  a.window_info.parent_window = parent;
  a.settings.size = sizeof(a.settings);
  return a;
}

struct OffThread {
  Counted<cef_client_t>* client;
  HWND parent;
  cef_browser_t* browser;
};

DWORD WINAPI CallsOffTheGuiThread(void* p) {
  auto* t = static_cast<OffThread*>(p);
  g_api.work();
  BrowserArgs a = BrowserIn(t->parent);
  t->browser = g_api.create_browser(&a.window_info, t->client->Pass(), &a.url,
                                    &a.settings, nullptr);
  return 0;
}

int RunMisuse() {
  HMODULE library = LoadEngine();
  if (library == nullptr) return 2;
  g_api.work();  // before cef_initialize

  Counted<cef_app_t>* app = MakeApp();
  cef_main_args_t args = {GetModuleHandleW(nullptr)};
  Expect(g_api.execute_process(&args, app->Pass(), nullptr) == -1,
         "cef_execute_process is -1 in the browser process");
  cef_settings_t settings = Settings();
  settings.no_sandbox = 1;  // one byte the viewer's record must leave zero
  Expect(g_api.initialize(&args, &settings, app->Pass(), nullptr) == 1,
         "cef_initialize is 1");
  Expect(g_api.initialize(&args, &settings, app->Pass(), nullptr) == 0,
         "a second cef_initialize is 0");

  HWND window = MakeWindow();
  Counted<cef_client_t>* client = Counted<cef_client_t>::Make();
  OffThread off = {client, window, nullptr};
  HANDLE thread = CreateThread(nullptr, 0, &CallsOffTheGuiThread, &off, 0, nullptr);
  Expect(thread != nullptr && WaitForSingleObject(thread, 30000) == WAIT_OBJECT_0,
         "the other thread ended");
  CloseHandle(thread);
  Expect(off.browser == nullptr, "no browser from another thread");

  BrowserArgs a = BrowserIn(window);
  cef_browser_t* browser = g_api.create_browser(&a.window_info, client->Pass(), &a.url,
                                                &a.settings, nullptr);
  Expect(browser != nullptr, "a browser on the GUI thread");
  if (browser == nullptr) return 1;

  // A frame kept, for the leak report; a string freed twice.
  cef_frame_t* frame = browser->get_main_frame(browser);
  cef_string_userfree_t url = frame->get_url(frame);
  g_api.userfree_free(url);
  g_api.userfree_free(url);

  // A map kept, for the leak report; a map freed twice and used after.
  g_api.multimap_alloc();
  cef_string_multimap_t map = g_api.multimap_alloc();
  g_api.multimap_free(map);
  g_api.multimap_free(map);
  Expect(g_api.multimap_size(map) == 0, "a freed map has no entries");

  // The window closed with the browser's in it; the engine lets go of the
  // client inside the pump, and the client's release calls the pump again.
  DestroyWindow(window);
  g_reenter_on_client_release = true;
  for (int i = 0; i < 500 && client->refs > 1; ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    g_api.work();
    Sleep(10);
  }
  Expect(client->refs == 1, "the engine let go of the client");

  // The browser record: released, then released again, called and taken
  // again.
  Release(browser);
  Release(browser);
  browser->get_identifier(browser);
  browser->base.add_ref(&browser->base);

  g_api.shutdown();
  Expect(app->refs == 1, "the engine gave back the app");
  FreeLibrary(library);
  return Verdict();
}

// A call the engine has no answer for ends the process in the trap.
int RunTrap() {
  HMODULE library = LoadEngine();
  if (library == nullptr) return 2;
  g_call_command_line = true;
  Counted<cef_app_t>* app = MakeApp();
  cef_main_args_t args = {GetModuleHandleW(nullptr)};
  g_api.execute_process(&args, app->Pass(), nullptr);
  cef_settings_t settings = Settings();
  g_api.initialize(&args, &settings, app->Pass(), nullptr);
  printf("FAIL: still running after the trap\n");
  return 1;
}

// The engine's sub-process: the same entry as the viewer's.
int RunSubprocess() {
  HMODULE library = LoadEngine();
  if (library == nullptr) return 0;
  cef_main_args_t args = {GetModuleHandleW(nullptr)};
  int result = g_api.execute_process(&args, MakeApp()->Pass(), nullptr);
  printf("sub-process: cef_execute_process gave %d\n", result);
  FreeLibrary(library);
  return 0;
}

// Start-up against a cef_initialize that fails: it answers 0 and gives the
// application object back; cef_shutdown may still be called.
int RunInitFail() {
  HMODULE library = LoadEngine();
  if (library == nullptr) return 2;
  Counted<cef_app_t>* app = MakeApp();
  cef_main_args_t args = {GetModuleHandleW(nullptr)};
  Expect(g_api.execute_process(&args, app->Pass(), nullptr) == -1,
         "cef_execute_process is -1 in the browser process");
  cef_settings_t settings = Settings();
  Expect(g_api.initialize(&args, &settings, app->Pass(), nullptr) == 0,
         "cef_initialize is 0");
  Expect(app->refs == 1, "the engine gave the app back at once");
  g_api.shutdown();
  FreeLibrary(library);
  return Verdict();
}

const char* const kExportNames[] = {
#define TE_NAME(name, ...) #name,
    CEF_REQUIRED_EXPORTS(TE_NAME)
#undef TE_NAME
};

int RunExports(const wchar_t* path) {
  HMODULE library = LoadLibraryW(path != nullptr ? path : L"libcef.dll");
  if (library == nullptr) {
    printf("not loaded (%lu)\n", GetLastError());
    return 1000;
  }
  int missing = 0;
  for (const char* name : kExportNames) {
    if (GetProcAddress(library, name) != nullptr) continue;
    printf("missing %s\n", name);
    ++missing;
  }
  printf("missing-count %d\n", missing);
  return missing;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i)
    if (wcsncmp(argv[i], L"--type=", 7) == 0) return RunSubprocess();
  std::wstring mode = argc >= 2 ? argv[1] : L"";
  if (mode == L"exports") return RunExports(argc >= 3 ? argv[2] : nullptr);
  if (mode == L"misuse") return RunMisuse();
  if (mode == L"trap") return RunTrap();
  if (mode == L"initfail") return RunInitFail();
  printf("usage: testengine_check misuse | trap | initfail | exports [dll]\n");
  return 2;
}
