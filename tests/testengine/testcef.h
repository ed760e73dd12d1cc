// Internals shared by the sources of the test engine (a libcef.dll of our
// own). The log format and every event are described at the top of
// testcef.cpp; the command syntax at the top of commands.cpp.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/cef_capi.h"
#include "tests/enginefake/answers.h"
#include "tests/enginefake/command_line.h"
#include "tests/enginefake/records.h"
#include "tests/enginefake/strings.h"

// ---- Engine declarations that engine/cef_capi.h does not carry ----------
// Layouts of branch 2623, in the engine's member order.
extern "C" {

typedef struct _cef_string_utf8_t {
  char* str;
  size_t length;
  void (*dtor)(char* str);
} cef_string_utf8_t;
typedef cef_string_utf8_t* cef_string_userfree_utf8_t;

// wchar_t is 16 bits here, so the engine's wide strings are UTF-16 too.
typedef struct _cef_string_wide_t {
  wchar_t* str;
  size_t length;
  void (*dtor)(wchar_t* str);
} cef_string_wide_t;
typedef cef_string_wide_t* cef_string_userfree_wide_t;


}  // extern "C"

// Typed forms of slots that cef_capi.h keeps as placeholders.
using AppCommandLineFn = void(CEF_CALLBACK*)(cef_app_t* self,
                                             const cef_string_t* process_type,
                                             cef_command_line_t* command_line);

// An export of libcef.dll: plain C name, the C calling convention.
#define TE_EXPORT extern "C" __declspec(dllexport)

// ---- Log (log.cpp) --------------------------------------------------------

// Opens the file named by TESTCEF_LOG, once per process.
void LogOpen();
// Thread kinds of the line prefix.
void SetGuiThread(DWORD thread_id);
bool OnGuiThread();
void MarkEngineThread();
// Writes a line without touching the heap: for DLL_PROCESS_DETACH at process
// exit, when other threads may have died holding the heap's lock.
void LogRawLine(const char* event_and_keys);

// One log line, written with a single WriteFile when it goes out of scope:
//   Log("event").Int("key", 1).Str("text", s);
class LogLine {
 public:
  explicit LogLine(const char* event);
  ~LogLine();
  LogLine(const LogLine&) = delete;
  LogLine& operator=(const LogLine&) = delete;

  LogLine& Int(const char* key, long long value);
  LogLine& Hex(const char* key, unsigned long long value);
  LogLine& Ptr(const char* key, const void* value);
  // A bare token: event-like words such as end=length.
  LogLine& Word(const char* key, const char* word);
  // Quoted and escaped texts.
  LogLine& Str(const char* key, const wchar_t* s, size_t length);
  LogLine& Str(const char* key, const std::wstring& s);
  LogLine& Str(const char* key, const cef_string_t* s);
  LogLine& Utf8(const char* key, const std::string& s);

 private:
  void Key(const char* key);
  std::string line_;
};

inline LogLine Log(const char* event) { return LogLine(event); }

// ---- Strings (strings.cpp; the records' strings and maps: enginefake) ---

using enginefake::HeaderList;
using enginefake::MultimapAppend;
using enginefake::MultimapRead;
using enginefake::NewUserFreeString;
using enginefake::OutstandingMultimaps;
using enginefake::OutstandingUserFreeStrings;
using enginefake::ToWide;
using enginefake::View;
std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& s);

// ---- Reference counting (objects.cpp) -------------------------------------

using ObjectInfo = enginefake::RecordInfo;
using enginefake::CheckLive;
using enginefake::InfoOf;
using enginefake::InfoRelease;

// The registry of every record handed out, made at attach, and the reports
// of misuse as log lines.
void ObjectsInit();
void RegisterObject(ObjectInfo* info);
// Logs a leak line for every record still referenced; returns their number.
int ReportLeaks();
// "kind#id,kind#id" of those records in the list still referenced.
std::string Unreleased(const std::vector<ObjectInfo*>& infos);

// A record of ours with the data behind it, numbered and registered, with
// one reference for its receiver. Objects are never freed.
template <typename Struct, typename Data>
struct EngineObject : enginefake::RecordHead<Struct> {
  Data* data;

  static EngineObject* Create(const char* kind, long browser, Data* data) {
    auto* o = new EngineObject();
    o->Init(kind, browser, 1, data);
    o->data = data;
    RegisterObject(&o->info);
    return o;
  }
  static EngineObject* From(const void* record) {
    return static_cast<EngineObject*>(enginefake::RecordHead<Struct>::From(record));
  }
};

// Such a record answering from its facts (tests/enginefake/answers.h).
template <typename Struct, typename Facts>
EngineObject<Struct, Facts>* NewAnswering(const char* kind, long browser, Facts* facts) {
  auto* o = EngineObject<Struct, Facts>::Create(kind, browser, facts);
  enginefake::Answer(&o->record);
  return o;
}

// The engine's test of whether a record the viewer built has a member: the
// record's size must reach past it. A member beyond the size counts as
// missing, exactly as a null one.
bool MemberExists(const void* record, size_t end_offset);
#define TE_SLOT(rec, member)                                              \
  ((rec) != nullptr &&                                                    \
   MemberExists((rec), offsetof(std::remove_pointer_t<decltype(rec)>,     \
                                member) +                                 \
                           sizeof((rec)->member)) &&                      \
   (rec)->member != nullptr)

// References to the viewer's records (app, client, factory, handlers).
void ViewerAddRef(void* record);
// The result of the record's release: 1 when the viewer freed it then.
int ViewerRelease(void* record);

// ---- Engine state (testcef.cpp) -------------------------------------------

struct BrowserCore;

struct FactoryEntry {
  std::wstring scheme;  // lower case
  std::wstring domain;  // lower case; empty for every domain
  cef_scheme_handler_factory_t* factory;  // our adopted reference
};

// An engine thread: its handle is kept until the thread has ended, so that
// cef_shutdown can wait for it.
struct EngineThread {
  HANDLE handle;
  DWORD id;
};

struct EngineState {
  CRITICAL_SECTION lock;
  HMODULE module = nullptr;
  bool initialized = false;
  bool shutdown_ran = false;
  cef_app_t* app = nullptr;  // adopted at cef_initialize
  std::vector<FactoryEntry> factories;
  std::vector<BrowserCore*> browsers;
  std::vector<std::wstring> standard_schemes;  // lower case
  std::vector<EngineThread> threads;
  HANDLE stop = nullptr;  // set when cef_shutdown begins
};

EngineState& Engine();

// Holds the engine's lock for a scope. Never held while calling the viewer,
// but for add_ref.
class EngineLock {
 public:
  EngineLock() { EnterCriticalSection(&Engine().lock); }
  ~EngineLock() { LeaveCriticalSection(&Engine().lock); }
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;
};

// Runs fn(arg) on a new engine thread, which pins the library while it runs.
bool StartEngineThread(void (*fn)(void*), void* arg);
// Closes the handles of the engine threads that have ended. Threads still
// running, but for those in lasting, get up to grace_ms to end first.
void CloseEndedThreads(const std::vector<DWORD>& lasting, DWORD grace_ms);

long NextObjectId();
std::wstring Lower(std::wstring s);
bool EnvFlag(const wchar_t* name);
std::wstring EnvString(const wchar_t* name);

// ---- Browsers (browser.cpp) -----------------------------------------------

struct BrowserCore {
  long id = 0;
  HWND hwnd = nullptr;
  HWND parent = nullptr;
  bool has_focus = false;
  bool window_destroyed = false;
  // Our reference to the viewer's client; null once released.
  cef_client_t* client = nullptr;
  std::wstring url;  // guarded by the engine lock
  // The address the reader sees, where it is not url (a source view);
  // set by the load-start command, guarded by the engine lock.
  std::wstring shown_url;
  // What get_focused_frame hands out: a new record with its reference for
  // the caller; the main frame while unset. Set by the focus command,
  // guarded by the engine lock.
  std::function<cef_frame_t*()> focused;
  // The identifier of the newest search the viewer asked for; guarded by
  // the engine lock.
  int last_find = 0;
  // The settings the browser was created with, strings owned here, for the
  // popup notification.
  cef_browser_settings_t settings;
  std::wstring setting_strings[8];
};

// The newest browser whose window still stands. When client is given, it
// receives that browser's client with a reference for the caller, or null.
BrowserCore* PickBrowser(cef_client_t** client);
// New records of a browser, each with one reference for the receiver.
cef_browser_t* NewBrowserRecord(BrowserCore* core);
cef_frame_t* NewFrameRecord(BrowserCore* core);
// A frame inside the main frame, showing url.
cef_frame_t* NewSubFrameRecord(BrowserCore* core, const std::wstring& url);
// The identifier every sub-frame record answers; a main frame answers its
// browser's number, which never comes near it.
const int64 kSubFrameId = 1LL << 40;


// Runs fn(core, arg) on the thread of the browser's window, as the engine
// runs its UI work; false when the window is gone (fn does not run).
bool PostToBrowserThread(BrowserCore* core, void (*fn)(BrowserCore*, void*), void* arg);

// Runs work on the newest browser's GUI thread, as the engine runs its UI
// work (its handlers but for the popup notification and the requests are
// called there), and waits for it; false, without running it, when there
// is no browser window. On the GUI thread itself it runs at once.
bool OnBrowserThread(const std::function<void()>& work);

// A click of the reader's on the browser's window, as the system queues
// it, taken by the GUI thread before this returns; false when it was not
// taken within 10 s.
bool ClickPage(BrowserCore* core);

// ---- Tasks (tasks.cpp) ------------------------------------------------------

// At cef_initialize, on the GUI thread: the window cef_post_task's UI tasks
// are run from, as the engine runs them inside its work on that thread.
void StartUiTasks();
// At cef_shutdown: tasks still queued are released unrun.
void StopUiTasks();
// In the GUI thread's work time: runs the tasks queued so far.
void RunUiTasks();

// ---- Page events (page.cpp) -----------------------------------------------

// On the browser's thread: the load handler's on_load_end for the main
// frame, as after every load the viewer asks for.
void NotifyLoadEnd(BrowserCore* core, void* unused);
// On the newest browser's thread, later: the display handler's
// on_title_change and on_fullscreen_mode_change, and the keyboard handler's
// on_key_event unless the page took the key.
void SendTitle(const std::wstring& text);
void SendFullscreen(int fullscreen);
// On the newest browser's thread, later: the find handler's on_find_result
// with the count and the active match of the newest search.
void SendFindResult(int count, int active, int final_update);
// On the newest browser's thread, later: what the engine does first when the
// reader prints, ask the system for its default printer.
void SendPrint();
void SendKey(const cef_key_event_t& event, bool taken);

// Lets go of the clients of browsers whose windows are gone: at the engine's
// work time on the GUI thread (where=pump) and at cef_shutdown.
void ReleaseDestroyedClients(const char* where);
// At cef_shutdown: windows still standing are destroyed, every client
// released.
void CloseAllBrowsers();
// A nested message loop of ms milliseconds in the next pump call; a
// negative ms keeps the thread busy that long without dispatching.
void ScheduleNest(int ms);
void LogPumpStats(const char* where);

// ---- Process (testcef.cpp) ------------------------------------------------

bool IsStandardScheme(const std::wstring& scheme);
// The factory for scheme and host, with a reference for the caller.
cef_scheme_handler_factory_t* FindFactory(const std::wstring& scheme,
                                          const std::wstring& host);

// ---- Command lines (commandline.cpp) --------------------------------------

std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line);
// Quotes an argument the way CommandLineToArgvW reads it back.
std::wstring QuoteArgument(const std::wstring& arg);
// A command-line record, with one reference for the receiver.
cef_command_line_t* NewCommandLine();

// ---- Commands (commands.cpp) ----------------------------------------------

void StartCommandPoller();

// ---- Handler commands (handlers.cpp) --------------------------------------

// Runs a context-menu, drag-enter or download command; false for any other
// verb. words holds the line's words, the verb first.
bool RunHandlerCommand(const std::string& line, const std::vector<std::string>& words);

// ---- Shell (shellhook.cpp) ------------------------------------------------

// TESTCEF_SHELL=record: the executable's calls of ShellExecuteW and
// ShellExecuteA are logged and start nothing.
void RecordShellCalls();
