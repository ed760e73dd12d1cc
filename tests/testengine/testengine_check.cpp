// Drives the test engine the way the viewer does and checks what it logs.
//
//   testengine_check run            the whole scenario (needs TESTCEF_LOG and
//                                   TESTCEF_COMMANDS, and TESTCEF_SHELL=record);
//                                   exit code 0 when every check passed
//   testengine_check initfail       start-up against an engine whose
//                                   cef_initialize fails
//                                   (TESTCEF_INITIALIZE_RESULT=0): exit code 0
//                                   when it answered 0 and gave the app back
//   testengine_check exports [dll]  looks up the 160 required exports in dll
//                                   (default: libcef.dll by plain name);
//                                   prints each missing one, exit code = their
//                                   number; the library is left loaded, so the
//                                   engine sees the process end
//   ... --type=<kind> ...           the engine's sub-process: hands the process
//                                   to cef_execute_process and exits with 0
//
// The engine is loaded by plain name, so the libcef.dll beside this program
// is the one used. Every record handed to the engine is built here from
// engine/cef_capi.h and follows the engine's reference rules.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cef_capi.h"
#include "engine/cef_exports.h"

namespace {

// ---- Checks and the engine's functions -----------------------------------

int g_failures = 0;

// A failed check is counted and printed, and the run goes on, so one run can show several
// failures. The count in g_failures decides PASS or FAIL and the exit code at the end of
// RunScenario and RunInitFail.
void Expect(bool ok, const std::string& what) {
  if (ok) return;
  ++g_failures;
  printf("FAIL: %s\n", what.c_str());
  // Flushed at once, so the message is already out if a later step brings the process down before
  // stdio would have written its buffer.
  fflush(stdout);
}

typedef int (*string_utf16_set_fn)(const wchar_t* src, size_t length,
                                   cef_string_t* output, int copy);
typedef void (*string_utf16_clear_fn)(cef_string_t* s);
typedef int (*string_multimap_find_count_fn)(cef_string_multimap_t map,
                                             const cef_string_t* key);
typedef int (*string_multimap_enumerate_fn)(cef_string_multimap_t map,
                                            const cef_string_t* key,
                                            int value_index, cef_string_t* value);
typedef void (*string_multimap_clear_fn)(cef_string_multimap_t map);

// The engine's functions as this program calls them. FindApi fills the table after LoadLibraryW
// and before the first engine call; the pointers are valid only until FreeLibrary.
struct Api {
  cef_execute_process_fn execute_process;
  cef_initialize_fn initialize;
  cef_shutdown_fn shutdown;
  cef_do_message_loop_work_fn work;
  cef_register_scheme_handler_factory_fn register_factory;
  cef_browser_host_create_browser_sync_fn create_browser;
  cef_string_userfree_utf16_free_fn userfree_free;
  string_utf16_set_fn utf16_set;
  string_utf16_clear_fn utf16_clear;
  cef_string_multimap_alloc_fn multimap_alloc;
  cef_string_multimap_size_fn multimap_size;
  string_multimap_find_count_fn multimap_find_count;
  string_multimap_enumerate_fn multimap_enumerate;
  cef_string_multimap_key_fn multimap_key;
  cef_string_multimap_value_fn multimap_value;
  cef_string_multimap_append_fn multimap_append;
  string_multimap_clear_fn multimap_clear;
  cef_string_multimap_free_fn multimap_free;
} g_api;

// Made by stringizing the first argument of each entry of CEF_REQUIRED_EXPORTS and dropping the
// rest, so a name added to that list is looked up here without a second edit.
const char* const kExportNames[] = {
#define TE_NAME(name, ...) #name,
    CEF_REQUIRED_EXPORTS(TE_NAME)
#undef TE_NAME
};

// The names the library lacks.
std::vector<std::string> MissingExports(HMODULE library) {
  // The search goes on past a missing name: RunExports prints each one and returns their number,
  // while RunScenario asks only whether the list is empty.
  std::vector<std::string> missing;
  for (const char* name : kExportNames)
    if (GetProcAddress(library, name) == nullptr) missing.push_back(name);
  return missing;
}

// F is deduced from the slot, so the address takes on whatever type the field of Api has. The
// compiler can't tell whether that type suits the export called name; a missing export leaves the
// slot null.
template <typename F>
void Find(HMODULE library, F& slot, const char* name) {
  slot = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Each line pairs a field with an export name by hand. Swapping two names would still compile and
// would call the wrong function with the wrong arguments, so change field, type and name together.
void FindApi(HMODULE library) {
  Find(library, g_api.execute_process, "cef_execute_process");
  Find(library, g_api.initialize, "cef_initialize");
  Find(library, g_api.shutdown, "cef_shutdown");
  Find(library, g_api.work, "cef_do_message_loop_work");
  Find(library, g_api.register_factory, "cef_register_scheme_handler_factory");
  Find(library, g_api.create_browser, "cef_browser_host_create_browser_sync");
  Find(library, g_api.userfree_free, "cef_string_userfree_utf16_free");
  Find(library, g_api.utf16_set, "cef_string_utf16_set");
  Find(library, g_api.utf16_clear, "cef_string_utf16_clear");
  Find(library, g_api.multimap_alloc, "cef_string_multimap_alloc");
  Find(library, g_api.multimap_size, "cef_string_multimap_size");
  Find(library, g_api.multimap_find_count, "cef_string_multimap_find_count");
  Find(library, g_api.multimap_enumerate, "cef_string_multimap_enumerate");
  Find(library, g_api.multimap_key, "cef_string_multimap_key");
  Find(library, g_api.multimap_value, "cef_string_multimap_value");
  Find(library, g_api.multimap_append, "cef_string_multimap_append");
  Find(library, g_api.multimap_clear, "cef_string_multimap_clear");
  Find(library, g_api.multimap_free, "cef_string_multimap_free");
}

// Borrows the buffer of s: the null dtor tells the receiver that there is nothing to free. s must
// outlive the view and stay unchanged while it is in use, which is why callers keep their texts in
// named locals instead of passing temporaries.
cef_string_t View(const std::wstring& s) {
  return cef_string_t{const_cast<wchar_t*>(s.c_str()), s.size(), nullptr};
}

// Goes by length and not by a terminator, so nulls inside the text are kept. A null pointer and a
// null buffer both give an empty string.
std::wstring Text(const cef_string_t* s) {
  return s != nullptr && s->str != nullptr ? std::wstring(s->str, s->length)
                                           : std::wstring();
}

// For strings the engine hands over for good: the text is copied first, then the engine's own free
// function takes the string back. Null gives an empty text and frees nothing.
std::wstring TakeUserFree(cef_string_userfree_t s) {
  std::wstring text = Text(s);
  if (s != nullptr) g_api.userfree_free(s);
  return text;
}

// Works per UTF-16 unit: anything from 0x80 up becomes '?', so an accented letter gives one '?'
// and a surrogate pair two. File paths in commands pass through here as well, so they must be
// ASCII to arrive whole.
std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// A map's entries as "name=value;name=value;".
std::wstring MapText(cef_string_multimap_t map) {
  std::wstring out;
  int n = g_api.multimap_size(map);
  for (int i = 0; i < n; ++i) {
    cef_string_t key = {nullptr, 0, nullptr}, value = {nullptr, 0, nullptr};
    g_api.multimap_key(map, i, &key);
    g_api.multimap_value(map, i, &value);
    out += Text(&key) + L"=" + Text(&value) + L";";
    // Cleared in each pass, after both texts have been copied into out. The next pass starts with
    // fresh null strings, so a buffer not freed here would be lost.
    g_api.utf16_clear(&key);
    g_api.utf16_clear(&value);
  }
  return out;
}

// Adds an entry even when the key is already there. The views last only for the call, and callers
// often pass temporaries, so reading the map later with MapText also shows that the map keeps
// copies of its own.
void Append(cef_string_multimap_t map, const std::wstring& key,
            const std::wstring& value) {
  cef_string_t k = View(key), v = View(value);
  g_api.multimap_append(map, &k, &v);
}

// Drops one reference of any record, the engine's or ours. The cast holds because each engine
// struct begins with its cef_base_t. Null is accepted, so optional records need no test at the
// call.
template <typename T>
void Release(T* record) {
  if (record == nullptr) return;
  cef_base_t* base = reinterpret_cast<cef_base_t*>(record);
  base->release(base);
}

// ---- Records of ours -----------------------------------------------------

// The engine struct first, then an interlocked count. Memory is kept after
// the last release so that the checks can look at freed.
template <typename Struct>
struct Counted {
  // Must stay the first member: the engine passes back a pointer to the record's base, and From
  // casts that very address to Counted.
  Struct record;
  volatile LONG refs;
  // Becomes 1 when the count reaches zero. CheckClose polls it on the client to see that the
  // engine has let go of the last reference.
  volatile LONG freed;
  // Data behind the record, not owned or freed by Counted. Resource handlers keep their
  // HandlerState here.
  void* extra;

  // The new record has one reference, which belongs to the caller. The memset leaves each callback
  // null until the caller sets it, and the engine takes a null member as missing.
  static Counted* Make(void* extra = nullptr) {
    auto* c = new Counted();
    std::memset(&c->record, 0, sizeof(c->record));
    // The engine treats a member that lies beyond this size as missing, so the size has to cover
    // the whole struct for callbacks near its end to be called.
    c->record.base.size = sizeof(Struct);
    c->record.base.add_ref = &AddRef;
    c->record.base.release = &ReleaseThunk;
    c->record.base.has_one_ref = &HasOneRef;
    c->refs = 1;
    c->freed = 0;
    c->extra = extra;
    return c;
  }
  static Counted* From(const void* p) {
    return reinterpret_cast<Counted*>(const_cast<void*>(p));
  }
  // The record with a new reference for the receiver.
  Struct* Pass() {
    InterlockedIncrement(&refs);
    return &record;
  }
  static void CEF_CALLBACK AddRef(cef_base_t* self) {
    InterlockedIncrement(&From(self)->refs);
  }
  static int CEF_CALLBACK ReleaseThunk(cef_base_t* self) {
    // The decrement returns the new count, so among several threads exactly one sees zero. From 2
    // the count goes to 1 and the answer is 0; from 1 it goes to 0, freed is set and the answer is
    // 1, which tells the engine that this was the last reference.
    if (InterlockedDecrement(&From(self)->refs) != 0) return 0;
    From(self)->freed = 1;
    return 1;
  }
  static int CEF_CALLBACK HasOneRef(cef_base_t* self) {
    return From(self)->refs == 1 ? 1 : 0;
  }
};

// Guards g_handler_urls, g_handler_headers and g_popup_url, which the callbacks write while the
// GUI thread reads them. wmain initializes it before any mode runs, so callbacks may enter it at
// any time.
CRITICAL_SECTION g_lock;
std::vector<std::wstring> g_handler_urls;  // what process_request saw
// Runs parallel to g_handler_urls: both are pushed under one hold of the lock, so equal indexes
// belong to the same request.
std::vector<std::wstring> g_handler_headers;  // MapText of each request's
// Holds no reference: HandlerProcessRequest notes the pointer and then gives its reference back.
// Using it later works because the engine never frees its records.
cef_callback_t* g_late_callback = nullptr;
std::wstring g_popup_url;
// Raised in OnBeforePopup, on whichever thread the engine calls it; g_popup_messages rises in
// MainProc when the posted message is dispatched. The scenario expects running totals here: 1 + 1
// + 40 = 42 popups, then 43 after the one from a file.
volatile LONG g_popup_calls = 0;
volatile LONG g_popup_messages = 0;
volatile LONG g_handler_cancels = 0;

const UINT kPopupMessage = WM_APP + 1001;

HWND g_main = nullptr;
HWND g_browser_window = nullptr;
cef_browser_t* g_browser = nullptr;
// The same address as g_browser once had, kept after the view's reference was given up.
// RunScenario uses it for the one release too many.
cef_browser_t* g_released_browser = nullptr;
Counted<cef_app_t>* g_app = nullptr;
Counted<cef_client_t>* g_client = nullptr;
Counted<cef_life_span_handler_t>* g_life_span = nullptr;
Counted<cef_scheme_handler_factory_t>* g_factory = nullptr;

// The application object: declares the local scheme, provides no handlers.
void CEF_CALLBACK AppOnBeforeCommandLine(cef_app_t*, const cef_string_t*,
                                         struct _cef_command_line_t* command_line) {
  // The command line arrives with a reference for the callback. Even an unused record must be
  // released, or it would add to the leaks counted at shutdown, where exactly two are expected.
  Release(command_line);
}

void CEF_CALLBACK AppOnRegisterCustomSchemes(cef_app_t*,
                                             cef_scheme_registrar_t* registrar) {
  std::wstring local = L"local";
  cef_string_t name = View(local);
  registrar->add_custom_scheme(registrar, &name, 1, 1, 0);
  Release(registrar);
}

struct _cef_resource_bundle_handler_t* CEF_CALLBACK AppNoBundle(cef_app_t*) {
  return nullptr;
}
struct _cef_browser_process_handler_t* CEF_CALLBACK AppNoBrowser(cef_app_t*) {
  return nullptr;
}
struct _cef_render_process_handler_t* CEF_CALLBACK AppNoRender(cef_app_t*) {
  return nullptr;
}

// The first reference stays with g_app for the whole run. Each engine call gets a further one
// through Pass, so a count of 1 afterwards means that the engine gave all of them back.
void MakeApp() {
  g_app = Counted<cef_app_t>::Make();
  g_app->record.on_before_command_line_processing = &AppOnBeforeCommandLine;
  g_app->record.on_register_custom_schemes = &AppOnRegisterCustomSchemes;
  g_app->record.get_resource_bundle_handler = &AppNoBundle;
  g_app->record.get_browser_process_handler = &AppNoBrowser;
  g_app->record.get_render_process_handler = &AppNoRender;
}

// The popup hand-off as the viewer does it: cancel, note the address, post.
int CEF_CALLBACK OnBeforePopup(cef_life_span_handler_t*, cef_browser_t* browser,
                               cef_frame_t* frame, const cef_string_t* target_url,
                               const cef_string_t*, cef_window_open_disposition_t,
                               int, const cef_popup_features_t*,
                               cef_window_info_t*, cef_client_t** client,
                               cef_browser_settings_t*, int*) {
  // Popups can come from several threads at once, as the popups command makes them do, so the
  // address is copied under the lock. The lock is let go before anything else is called.
  EnterCriticalSection(&g_lock);
  g_popup_url = Text(target_url);
  LeaveCriticalSection(&g_lock);
  // Raised after the address is stored: when a wait sees the expected number of calls, g_popup_url
  // already holds the address of that call.
  InterlockedIncrement(&g_popup_calls);
  // Posted and not sent, so the calling thread doesn't wait for the GUI thread to handle the
  // message.
  PostMessageW(g_main, kPopupMessage, 0, 0);
  Release(browser);
  Release(frame);
  // *client is left as it is; the reference it came with is ours to drop.
  if (client != nullptr) Release(*client);
  // 1 tells the engine to cancel the popup; the popup-result line is expected to show it as
  // result=1.
  return 1;
}

// The engine gets a new reference with each call and has to return it. CheckClose compares the
// count with 1 at the end, so one forgotten release anywhere in the run shows up there.
cef_life_span_handler_t* CEF_CALLBACK GetLifeSpanHandler(cef_client_t*) {
  return g_life_span->Pass();
}

// The resource handler: "Served <url>\n", with behaviours picked by words in
// the url: refuse (process_request answers 0), nocont (cont never called),
// short (announces ten bytes more than it has), late (lets the callback go
// without cont, which the scenario calls after the request ended), headers
// (sets two response headers through a header map). It notes the request's
// headers, read into a map that holds an entry of its own first.
struct HandlerState {
  std::string body;
  // Bytes of body already handed out. It never exceeds body.size(), because HandlerReadResponse
  // adds no more than what was left.
  size_t pos = 0;
  bool refuse = false;
  bool no_cont = false;
  bool short_body = false;
  bool headers = false;
};
using Handler = Counted<cef_resource_handler_t>;

// Valid only for handlers made by FactoryCreate, which puts a HandlerState behind each of them;
// the cast itself checks nothing.
HandlerState* State(cef_resource_handler_t* self) {
  return static_cast<HandlerState*>(Handler::From(self)->extra);
}

// Request and callback each arrive with a reference. The request is let go as soon as its address
// and headers are read; the callback is released on each of the three ways out. Refused requests
// are noted too, since the lists are filled before the choice is made.
int CEF_CALLBACK HandlerProcessRequest(cef_resource_handler_t* self,
                                       cef_request_t* request,
                                       cef_callback_t* callback) {
  HandlerState* s = State(self);
  std::wstring url = TakeUserFree(request->get_url(request));
  cef_string_multimap_t map = g_api.multimap_alloc();
  // Shows whether get_header_map appends to the map or replaces its content: the checks expect
  // this entry to survive in front, as in "Own=entry;A=1;A=2;".
  Append(map, L"Own", L"entry");
  request->get_header_map(request, map);
  std::wstring headers = MapText(map);
  g_api.multimap_free(map);
  Release(request);
  EnterCriticalSection(&g_lock);
  g_handler_urls.push_back(url);
  g_handler_headers.push_back(headers);
  LeaveCriticalSection(&g_lock);
  s->body = "Served " + Narrow(url) + "\n";
  s->refuse = url.find(L"refuse") != std::wstring::npos;
  s->no_cont = url.find(L"nocont") != std::wstring::npos;
  s->short_body = url.find(L"short") != std::wstring::npos;
  s->headers = url.find(L"headers") != std::wstring::npos;
  if (s->refuse) {
    Release(callback);
    return 0;
  }
  if (url.find(L"late") != std::wstring::npos) {
    // Answering 1 without calling cont leaves the engine waiting until its timeout. The pointer is
    // noted before the release, and CheckRequests calls cont on it once the request has ended.
    g_late_callback = callback;
    Release(callback);
    return 1;
  }
  // cont is called from inside process_request, before the 1 is returned, so the engine has to
  // cope with being told to go on while this call is still running.
  if (!s->no_cont) callback->cont(callback);
  Release(callback);
  return 1;
}

void CEF_CALLBACK HandlerGetResponseHeaders(cef_resource_handler_t* self,
                                            cef_response_t* response,
                                            int64* response_length,
                                            cef_string_t*) {
  HandlerState* s = State(self);
  std::wstring ok = L"OK", mime = L"text/plain";
  cef_string_t ok_s = View(ok), mime_s = View(mime);
  response->set_status(response, 200);
  response->set_status_text(response, &ok_s);
  response->set_mime_type(response, &mime_s);
  if (s->headers) {
    cef_string_multimap_t map = g_api.multimap_alloc();
    Append(map, L"Accept-Ranges", L"bytes");
    Append(map, L"Content-Range", L"bytes 0-99/1000");
    response->set_header_map(response, map);
    // Emptied right after set_header_map, so what get_header_map gives back below must come from
    // the response's own copy and not from this map.
    g_api.multimap_clear(map);
    // The response's get_header_map is expected to replace the content of the map, whereas the
    // request's appends. That is why Stale must be absent from the result.
    Append(map, L"Stale", L"entry");
    response->get_header_map(response, map);
    Expect(MapText(map) == L"Accept-Ranges=bytes;Content-Range=bytes 0-99/1000;",
           "get_header_map gives back what set_header_map set");
    g_api.multimap_free(map);
  }
  *response_length = static_cast<int64>(s->body.size()) + (s->short_body ? 10 : 0);
  Release(response);
}

// Hands out the smaller of what is left and what was asked for. With a 30-byte body and chunk=5
// that makes six reads of 5 bytes. Once the body is used up n is 0, and the answer is still 1 with
// a cont, which is what lets a short request stall.
int CEF_CALLBACK HandlerReadResponse(cef_resource_handler_t* self, void* data_out,
                                     int bytes_to_read, int* bytes_read,
                                     cef_callback_t* callback) {
  HandlerState* s = State(self);
  size_t n = s->body.size() - s->pos;
  if (n > static_cast<size_t>(bytes_to_read)) n = bytes_to_read;
  std::memcpy(data_out, s->body.data() + s->pos, n);
  s->pos += n;
  *bytes_read = static_cast<int>(n);
  callback->cont(callback);
  Release(callback);
  return 1;
}

// Serves both can_get_cookie and can_set_cookie, which have the same signature. 0 refuses the
// cookie in either direction.
int CEF_CALLBACK HandlerNoCookie(cef_resource_handler_t*,
                                 const struct _cef_cookie_t*) {
  return 0;
}

// Counts across all handlers. CheckRequests compares the total with 2 after the short and the
// nocont request, so the place of that check in the order of requests matters.
void CEF_CALLBACK HandlerCancel(cef_resource_handler_t*) {
  InterlockedIncrement(&g_handler_cancels);
}

// Makes a new handler with a state of its own per call, so requests running on several threads
// share no body or position. The three records it is given are released unused.
cef_resource_handler_t* CEF_CALLBACK FactoryCreate(cef_scheme_handler_factory_t*,
                                                   cef_browser_t* browser,
                                                   cef_frame_t* frame,
                                                   const cef_string_t*,
                                                   cef_request_t* request) {
  Release(browser);
  Release(frame);
  Release(request);
  Handler* h = Handler::Make(new HandlerState());
  h->record.process_request = &HandlerProcessRequest;
  h->record.get_response_headers = &HandlerGetResponseHeaders;
  h->record.read_response = &HandlerReadResponse;
  h->record.can_get_cookie = &HandlerNoCookie;
  h->record.can_set_cookie = &HandlerNoCookie;
  h->record.cancel = &HandlerCancel;
  return &h->record;  // its first reference goes to the engine
}

// ---- The log and the command file ----------------------------------------

std::wstring g_log_path;
std::wstring g_commands_path;

// Reads the whole log afresh with each call. Text after the last newline is left out, so a line
// still being written isn't returned until it is complete. A log that can't be opened gives an
// empty list, which callers see as a line not found.
std::vector<std::string> ReadLog() {
  std::vector<std::string> lines;
  // The engine keeps the log open for writing while we read. Without FILE_SHARE_WRITE this open
  // would fail with a sharing violation.
  HANDLE f = CreateFileW(g_log_path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return lines;
  std::string data;
  char buf[65536];
  DWORD n;
  while (ReadFile(f, buf, sizeof(buf), &n, nullptr) && n > 0) data.append(buf, n);
  CloseHandle(f);
  size_t start = 0, nl;
  while ((nl = data.find('\n', start)) != std::string::npos) {
    lines.push_back(data.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// A line from line number `from` on that holds " event " and every needle.
bool FindLine(const std::vector<std::string>& lines, size_t from,
              const std::string& event, const std::vector<std::string>& needles,
              std::string* found) {
  // The first two space-separated fields of a line are its prefix and are skipped; the event must
  // then match as a whole word. If the rest is "handles count=5", the event "handles" matches, but
  // "handle" doesn't, because an 's' follows where a space or the line end is needed.
  for (size_t i = from; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    size_t sp1 = l.find(' ');
    size_t sp2 = sp1 == std::string::npos ? sp1 : l.find(' ', sp1 + 1);
    if (sp2 == std::string::npos) continue;
    std::string rest = l.substr(sp2 + 1);
    if (rest.compare(0, event.size(), event) != 0 ||
        (rest.size() > event.size() && rest[event.size()] != ' '))
      continue;
    bool all = true;
    // Needles are plain substrings of the whole line. A leading space pins the start of a key: "
    // released=1" isn't found in "frame_released=1". The end isn't pinned, so "count=4" would also
    // match "count=40".
    for (const std::string& n : needles) all = all && l.find(n) != std::string::npos;
    if (!all) continue;
    if (found != nullptr) *found = l;
    return true;
  }
  return false;
}

void AppendCommand(const std::string& command) {
  // With FILE_APPEND_DATA as the only write right, the system puts each write at the end of the
  // file, so no seek is needed. OPEN_ALWAYS creates the file for the first command.
  HANDLE f = CreateFileW(g_commands_path.c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string line = command + "\n";
  DWORD n = 0;
  if (f != INVALID_HANDLE_VALUE) {
    // The command and its newline go out in a single write, so the engine's poller isn't handed
    // the line in pieces. If the open fails n stays 0, and the one check below covers both cases.
    WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
    CloseHandle(f);
  }
  Expect(n == line.size(), "command written: " + command);
}

// ---- The GUI thread: pump and waits --------------------------------------

bool g_busy = false;
bool g_guarded = true;  // false: the pump re-enters on purpose
bool g_quit = false;
UINT_PTR g_timer = 0;

// Runs from DispatchMessageW on the GUI thread. When work() itself runs a message loop, the timer
// fires inside it and lands here again: guarded, that call returns at once; unguarded, it enters
// work() a second time.
void CALLBACK PumpTick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_busy && g_guarded) return;
  // Only the outermost call may clear g_busy. If a nested one did, later ticks would take the pump
  // for idle while the outer work() was still running.
  bool outer = !g_busy;
  g_busy = true;
  g_api.work();
  if (outer) g_busy = false;
}

// Dispatches messages until done() holds, the loop is asked to quit, or the
// time is up.
template <typename Done>
bool PumpUntil(Done done, DWORD timeout_ms) {
  ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // PM_REMOVE has taken WM_QUIT out of the queue and it won't come again, so it is
        // remembered here; CheckClose waits for this flag. done() still decides the result.
        g_quit = true;
        return done();
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Tested after the queue is drained and before the deadline, so a condition that came true
    // with the last messages counts even when the time is up.
    if (done()) return true;
    if (GetTickCount64() >= deadline) return false;
    // Wakes for input or after 20 ms at the latest. Log lines come from the engine's threads
    // without any message to this one, so done() has to be polled.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// Waits for a log line from line `from` on; returns it, or "" after a FAIL.
std::string WaitLine(size_t from, const std::string& event,
                     const std::vector<std::string>& needles,
                     DWORD timeout_ms = 10000) {
  // Filled by FindLine through the lambda below. After a timeout it is still empty, so ExpectIn
  // checks on the returned line fail as well and the scenario carries on.
  std::string found;
  bool ok = PumpUntil(
      [&] { return FindLine(ReadLog(), from, event, needles, &found); },
      timeout_ms);
  std::string what = event;
  for (const std::string& n : needles) what += " " + n;
  if (!ok) {
    // What came instead says why: the last few lines logged since.
    const std::vector<std::string> lines = ReadLog();
    what += "; logged since:";
    for (size_t i = std::max(from, lines.size() > 8 ? lines.size() - 8 : 0); i < lines.size(); ++i)
      what += "\n  " + lines[i];
  }
  Expect(ok, "log line: " + what);
  return found;
}

// Sends a command and waits for its result line.
std::string Command(const std::string& command, const std::string& event,
                    const std::vector<std::string>& needles,
                    DWORD timeout_ms = 10000) {
  // Taken before the command is written: a quick answer can't be missed, and an older line of the
  // same event isn't mistaken for it.
  size_t from = ReadLog().size();
  AppendCommand(command);
  return WaitLine(from, event, needles, timeout_ms);
}

// The needles given to Command or WaitLine select the line; the remaining values are checked here.
// A wrong value then fails at once with the line quoted, instead of as a wait that runs out of
// time.
void ExpectIn(const std::string& line, const std::string& needle) {
  Expect(line.find(needle) != std::string::npos,
         "'" + needle + "' in: " + line);
}

// A file beside the log.
std::wstring TempFile(const wchar_t* name) {
  // Cuts after the last backslash. Without one, find_last_of gives npos, npos + 1 wraps round to 0
  // and the bare name is left, meaning the current directory.
  return g_log_path.substr(0, g_log_path.find_last_of(L'\\') + 1) + name;
}

void WriteBytes(const std::wstring& path, const std::string& data) {
  // CREATE_ALWAYS drops the content of an earlier run. The share mode is 0, so the handle must be
  // closed before a command makes the engine open the file.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD n = 0;
  if (f != INVALID_HANDLE_VALUE) {
    WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
    CloseHandle(f);
  }
  Expect(n == data.size(), "file written: " + Narrow(path));
}

// The engine's count of this process's handles. The log is left unread
// while the engine counts: reading it takes a handle of our own.
long long HandleCount() {
  size_t from = ReadLog().size();
  AppendCommand("handles");
  // The condition never holds, so this pumps for the full half second and keeps the engine working
  // while it counts.
  PumpUntil([] { return false; }, 500);
  std::string line = WaitLine(from, "handles", {});
  size_t at = line.find(" count=");
  // 7 is the length of " count=". -1 stands for a missing line and fails the test for a positive
  // number in CheckRequests.
  return at == std::string::npos ? -1 : atoll(line.c_str() + at + 7);
}

// ---- The window that holds the browser, as the viewer's view does --------

void FitBrowser() {
  // WM_SIZE also comes while the main window is being created, before there is a browser.
  // WM_DESTROY sets the pointer back to null, so sizes after that are ignored too.
  if (g_browser == nullptr) return;
  cef_browser_host_t* host = g_browser->get_host(g_browser);
  HWND hwnd = host->get_window_handle(host);
  // get_host gives a reference with each call. Without this release, each resize would leave one
  // more host record for the leak report.
  Release(host);
  RECT rc;
  GetClientRect(g_main, &rc);
  SetWindowPos(hwnd, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      FitBrowser();
      return 0;
    case kPopupMessage:
      InterlockedIncrement(&g_popup_messages);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    // A parent gets WM_DESTROY before its children do, so the browser's window still stands while
    // its load is stopped and the view's reference is dropped. The pointer is then moved to
    // g_released_browser and nulled.
    case WM_DESTROY:
      if (g_browser != nullptr) {
        g_browser->stop_load(g_browser);
        Release(g_browser);  // the view's reference
        g_released_browser = g_browser;
        g_browser = nullptr;
      }
      // From here on the client lives only by the engine's references. g_client may still be read,
      // since Counted keeps its memory, and CheckClose watches its freed flag.
      Release(&g_client->record);  // the view's own reference to its client
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND MakeMainWindow() {
  WNDCLASSEXW wc;
  std::memset(&wc, 0, sizeof(wc));
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &MainProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  // A window class takes a system colour in place of a brush only as the colour's index plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"TestEngineCheckWindow";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"testengine_check",
                         WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                         0, 0, 800, 600, nullptr, nullptr, wc.hInstance, nullptr);
}

void CreateBrowser() {
  // Made before the client is handed over, because the engine may ask the client for this handler
  // as soon as it has it, and GetLifeSpanHandler uses the pointer untested.
  g_life_span = Counted<cef_life_span_handler_t>::Make();
  g_life_span->record.on_before_popup = &OnBeforePopup;
  g_client = Counted<cef_client_t>::Make();
  g_client->record.get_life_span_handler = &GetLifeSpanHandler;

  RECT rc;
  GetClientRect(g_main, &rc);
  cef_window_info_t wi;
  std::memset(&wi, 0, sizeof(wi));
  wi.style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP;
  wi.x = rc.left;
  wi.y = rc.top;
  wi.width = rc.right - rc.left;
  wi.height = rc.bottom - rc.top;
  wi.parent_window = g_main;
  cef_browser_settings_t bs;
  std::memset(&bs, 0, sizeof(bs));
  bs.size = sizeof(bs);
  bs.windowless_frame_rate = 30;
  bs.javascript_access_clipboard = STATE_ENABLED;
  bs.universal_access_from_file_urls = STATE_ENABLED;
  bs.file_access_from_file_urls = STATE_ENABLED;
  bs.local_storage = STATE_DISABLED;
  bs.application_cache = STATE_DISABLED;
  bs.webgl = STATE_DISABLED;
  std::wstring empty;
  cef_string_t url = View(empty);
  // Pass gives the engine a reference of its own, while g_client keeps the first one until
  // WM_DESTROY. The record that comes back carries a reference for us.
  g_browser = g_api.create_browser(&wi, g_client->Pass(), &url, &bs, nullptr);
}

// ---- The scenario ---------------------------------------------------------

void CheckBrowserCalls() {
  // Browsers are numbered in order of creation: this is the first, and CheckClosedBrowser expects
  // 2 for its own.
  Expect(g_browser->get_identifier(g_browser) == 1, "get_identifier is 1");
  cef_browser_host_t* host = g_browser->get_host(g_browser);
  g_browser_window = host->get_window_handle(host);
  Release(host);
  Expect(IsWindow(g_browser_window) && GetParent(g_browser_window) == g_main,
         "the browser window is a child of ours");
  // 0x56010000 is WS_CHILD (0x40000000), WS_VISIBLE (0x10000000), WS_CLIPSIBLINGS (0x04000000),
  // WS_CLIPCHILDREN (0x02000000) and WS_TABSTOP (0x00010000), the styles CreateBrowser asks for.
  // The mask lets other bits be set.
  Expect((GetWindowLongW(g_browser_window, GWL_STYLE) & 0x56010000) == 0x56010000,
         "the browser window has the style asked for");

  cef_frame_t* frame = g_browser->get_main_frame(g_browser);
  Expect(frame->is_main(frame) == 1, "is_main");
  std::wstring path = L"C:\\Book\\flipbook.html";
  cef_string_t s = View(path);
  frame->load_url(frame, &s);
  // No message is pumped since load_url, so get_url has to answer the new address at once and not
  // only after the load.
  Expect(TakeUserFree(frame->get_url(frame)) == path, "get_url gives the last url");
  Release(frame);

  // Kept on purpose: the report at cef_shutdown must name it.
  g_browser->get_main_frame(g_browser);

  cef_string_t copy = {nullptr, 0, nullptr};
  std::wstring text = L"copied";
  Expect(g_api.utf16_set(text.c_str(), text.size(), &copy, 1) == 1 &&
             Text(&copy) == text && copy.str != text.c_str() && copy.dtor != nullptr,
         "cef_string_utf16_set copies");
  g_api.utf16_clear(&copy);
  Expect(copy.str == nullptr && copy.length == 0, "cef_string_utf16_clear");
}

// A second browser, closed through its host: its window goes at the next
// message dispatch, its client reference at the engine's next work time.
void CheckClosedBrowser() {
  size_t from = ReadLog().size();
  cef_window_info_t wi;
  std::memset(&wi, 0, sizeof(wi));
  wi.style = WS_CHILD | WS_VISIBLE;
  wi.width = 100;
  wi.height = 100;
  wi.parent_window = g_main;
  cef_browser_settings_t bs;
  std::memset(&bs, 0, sizeof(bs));
  bs.size = sizeof(bs);
  std::wstring address = L"about:blank";
  cef_string_t url = View(address);
  cef_browser_t* second = g_api.create_browser(&wi, g_client->Pass(), &url, &bs, nullptr);
  Expect(second != nullptr && second->get_identifier(second) == 2, "a second browser");
  if (second == nullptr) return;
  cef_browser_host_t* host = second->get_host(second);
  HWND hwnd = host->get_window_handle(host);
  host->close_browser(host, 0);
  Release(host);
  // The window must outlive the call: closing takes effect only when messages are dispatched,
  // which WaitLine does next.
  Expect(IsWindow(hwnd), "close_browser leaves the window to the message loop");
  WaitLine(from, "window-destroyed", {"browser=2"});
  Expect(!IsWindow(hwnd), "the closed browser's window is gone");
  // deleted=0 because g_client and the first browser still hold references to the same client; the
  // engine's release for this browser isn't the last.
  WaitLine(from, "client-released", {"browser=2", "where=pump", "deleted=0"});
  // The browser's record stays usable after its window is gone, until our reference is given back
  // here.
  Release(second);
}

void CheckPopups() {
  // handler_deleted=0 is expected since g_life_span keeps its own reference, and client_out=same
  // since OnBeforePopup leaves *client alone.
  std::string line = Command("popup http://example.com/a gesture=1 name=win1",
                             "popup-result", {"url=\"http://example.com/a\""});
  for (const char* n : {"frame_name=\"win1\"", " gesture=1", " result=1",
                        "browser_released=1", "frame_released=1",
                        "client_out=same", "handler_deleted=0"})
    ExpectIn(line, n);
  Expect(PumpUntil([] { return g_popup_messages >= 1; }, 5000),
         "the popup's message reached the window");
  EnterCriticalSection(&g_lock);
  Expect(g_popup_url == L"http://example.com/a", "the handler saw the address");
  LeaveCriticalSection(&g_lock);

  line = Command("popup - gesture=0", "popup-result", {"url=\"\"", " gesture=0"});
  ExpectIn(line, " result=1");

  line = Command("popups 40 8 http://example.com/p", "popups-done", {"count=40"});
  for (const char* n : {"threads=8", "cancelled=40", "complete=1"}) ExpectIn(line, n);
  Expect(PumpUntil([] { return g_popup_calls == 42; }, 5000), "42 popup calls");

  // An address from a file: spaces, quotes, thousands of characters, UTF-8,
  // and the line end at its end kept.
  std::string address = "http://example.com/long path?q=\"quoted\" & 'single' ";
  // C3 A9 is the UTF-8 form of U+00E9, which the wide text below holds as one unit. The space
  // after \xA9 also ends the escape; a hex digit in its place would be read as part of it.
  address += std::string(5000, 'x') + " caf\xC3\xA9 \r\n";
  std::wstring wide = L"http://example.com/long path?q=\"quoted\" & 'single' ";
  wide += std::wstring(5000, L'x') + L" caf\u00E9 \r\n";
  std::wstring path = TempFile(L"address.txt");
  WriteBytes(path, address);
  // The needle holds only the start of the address, with its quote escaped as the log writes it.
  // The whole text is compared below with what the handler received.
  line = Command("popup @" + Narrow(path), "popup-result",
                 {"url=\"http://example.com/long path?q=\\\"quoted"});
  ExpectIn(line, " result=1");
  Expect(PumpUntil([] { return g_popup_calls == 43; }, 5000), "43 popup calls");
  EnterCriticalSection(&g_lock);
  Expect(g_popup_url == wide, "the handler saw the address of the file whole");
  LeaveCriticalSection(&g_lock);
  Command("popup @" + Narrow(TempFile(L"missing.txt")), "command-error",
          {"reason=file"});
}

// The headers the handler saw in the last request to url, or "?".
std::wstring HeadersSaw(const std::wstring& url) {
  EnterCriticalSection(&g_lock);
  // Can't be confused with a real result: MapText gives either an empty text or one that ends in
  // ';'.
  std::wstring headers = L"?";
  // The loop runs on after a match, so the latest request to the url wins.
  for (size_t i = 0; i < g_handler_urls.size(); ++i)
    if (g_handler_urls[i] == url) headers = g_handler_headers[i];
  LeaveCriticalSection(&g_lock);
  return headers;
}

// The index counts process_request calls over the whole run, in order. CheckRequests asks for 0
// and 1, so its first two requests must be the first that reach a handler.
std::wstring HandlerSaw(size_t index) {
  EnterCriticalSection(&g_lock);
  std::wstring url = index < g_handler_urls.size() ? g_handler_urls[index] : L"";
  LeaveCriticalSection(&g_lock);
  return url;
}

void CheckRequests() {
  // The baseline for the comparison at the end: all the requests between, including those that
  // time out or are refused, must leave no handle open.
  long long handles = HandleCount();
  Expect(handles > 0, "the engine counts the handles");
  std::wstring out = TempFile(L"body.txt");
  std::string line = Command("request local://C/Dir/File.txt chunk=5 out=" + Narrow(out),
                             "request-result", {"url=\"local://C/Dir/File.txt\""});
  std::string body = "Served local://c/Dir/File.txt\n";
  // The body is 30 bytes long, so chunk=5 gives (30 + 4) / 5 = 6 reads, rounded up.
  // handler_deleted=1 holds because FactoryCreate keeps no reference to the handler it returns.
  for (std::string n : {std::string("request_url=\"local://c/Dir/File.txt\""),
                        std::string("status=200"), std::string("status_text=\"OK\""),
                        std::string("mime=\"text/plain\""),
                        " length=" + std::to_string(body.size()),
                        " read=" + std::to_string(body.size()),
                        " reads=" + std::to_string((body.size() + 4) / 5),
                        std::string("end=length"), std::string("handler_deleted=1"),
                        std::string(" released=1"), std::string("written=1"),
                        std::string("headers=\"\""), std::string("header_maps=0")})
    ExpectIn(line, n);
  Expect(HeadersSaw(L"local://c/Dir/File.txt") == L"Own=entry;",
         "a request without header= has no headers");
  Expect(HandlerSaw(0) == L"local://c/Dir/File.txt", "the handler saw the host in lower case");
  HANDLE f = CreateFileW(out.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  char buf[256];
  DWORD n = 0;
  if (f != INVALID_HANDLE_VALUE) {
    ReadFile(f, buf, sizeof(buf), &n, nullptr);
    CloseHandle(f);
  }
  Expect(std::string(buf, n) == body, "the body reached the out file");

  line = Command("request local://C/Raw raw=1", "request-result",
                 {"url=\"local://C/Raw\""});
  ExpectIn(line, "end=length");
  Expect(HandlerSaw(1) == L"local://C/Raw", "raw=1 leaves the url alone");

  // The wait is longer than the default because the request ends only after a long run of empty
  // reads.
  line = Command("request local://C/short timeout=2000", "request-result",
                 {"url=\"local://C/short\""}, 30000);
  for (const char* n : {"end=stall", "reads=1001", "engine_cancel=1", " released=1"})
    ExpectIn(line, n);

  line = Command("request local://C/nocont timeout=300", "request-result",
                 {"url=\"local://C/nocont\""});
  for (const char* n : {"end=timeout", "engine_cancel=1", "handler_deleted=1"})
    ExpectIn(line, n);
  // One cancel each for short and nocont. The test has to stand before the late request, which is
  // cancelled as well.
  Expect(g_handler_cancels == 2, "the engine cancelled the two requests it gave up");

  line = Command("request local://C/refuse", "request-result",
                 {"url=\"local://C/refuse\""});
  for (const char* n : {"end=refused", " released=1"}) ExpectIn(line, n);

  line = Command("request other://x/y", "request-result", {"url=\"other://x/y\""});
  ExpectIn(line, "end=no-factory");

  // A header option is split at its first colon and the value is then percent-decoded:
  // bytes%3D0-99 becomes "bytes=0-99", two%20words becomes "two words", and range:%3Alower gives
  // the name range with the value ":lower".
  line = Command("request local://C/headers header=Range:bytes%3D0-99 "
                 "header=X-Note:two%20words header=range:%3Alower",
                 "request-result", {"url=\"local://C/headers\""});
  for (const char* n : {"end=length", " released=1", "header_maps=1",
                        "headers=\"Accept-Ranges: bytes\\nContent-Range: bytes "
                        "0-99/1000\""})
    ExpectIn(line, n);
  Expect(HeadersSaw(L"local://c/headers") ==
             L"Own=entry;Range=bytes=0-99;X-Note=two words;range=:lower;",
         "the request's headers, in order, appended to the handler's map");
  // Four ways to be wrong: no colon, an empty name, an escape that isn't hexadecimal, and an
  // escape cut off after one digit.
  for (const char* bad : {"request local://C/x header=NoColon",
                          "request local://C/x header=:empty-name",
                          "request local://C/x header=A:%zz",
                          "request local://C/x header=A:%4"})
    Command(bad, "command-error",
            {"line=\"" + std::string(bad) + "\"", "reason=option"});

  // A cont after the request ended, on a callback the handler let go: caught,
  // and no event of the request's is left to set.
  line = Command("request local://C/late timeout=200", "request-result",
                 {"url=\"local://C/late\""});
  for (const char* n : {"end=timeout", "engine_cancel=1", " released=1"})
    ExpectIn(line, n);
  // Taken after the request's result line, so the report found below can only come from the cont
  // on the next line. That call logs synchronously, and the log is read without a wait.
  size_t from = ReadLog().size();
  if (g_late_callback != nullptr) g_late_callback->cont(g_late_callback);
  Expect(FindLine(ReadLog(), from, "call-after-release",
                  {"obj=callback", "method=cont"}, nullptr),
         "a cont after the request ended is reported");

  long long after = HandleCount();
  Expect(after == handles, "the requests left the handle count as it was: " +
                               std::to_string(handles) + " then " +
                               std::to_string(after));
}

void CheckBatch() {
  std::wstring orders = TempFile(L"orders.txt");
  // Nine lines that hold seven orders: the comment and the empty line don't count. CRLF and LF are
  // mixed, one order is indented and the last has no line end, so the parser meets each of these
  // forms.
  WriteBytes(orders,
             "# seven orders, three threads\r\n"
             "local://C/batch0\n"
             "local://C/batch1 chunk=3\r\n"
             "\n"
             "  local://C/batch2 header=Range:bytes%3D5-\n"
             "local://C/batch3 raw=1\n"
             "local://C/batch4\n"
             "local://C/batch5 timeout=5000\n"
             "local://C/batch6 header=A:1 header=A:2");
  long long handles = HandleCount();
  size_t from = ReadLog().size();
  std::string line = Command("requests 3 " + Narrow(orders), "requests-done", {},
                             30000);
  for (const char* n : {"count=7", "threads=3", "complete=1"}) ExpectIn(line, n);
  // Read once and without waiting, because the results of all orders must be in the log before
  // requests-done is. They are looked up by url, as three threads may finish them in any order.
  std::vector<std::string> lines = ReadLog();
  for (int i = 0; i < 7; ++i) {
    std::string url = "url=\"local://C/batch" + std::to_string(i) + "\"";
    Expect(FindLine(lines, from, "request-result", {url, "end=length"}, nullptr),
           "a request-result for " + url);
  }
  Expect(HeadersSaw(L"local://c/batch2") == L"Own=entry;Range=bytes=5-;",
         "a batch order's header");
  Expect(HeadersSaw(L"local://c/batch6") == L"Own=entry;A=1;A=2;",
         "a batch order's headers, duplicates kept");
  Expect(HeadersSaw(L"local://C/batch3") == L"Own=entry;",
         "a batch order's raw=1");
  long long after = HandleCount();
  Expect(after == handles, "the batch left the handle count as it was: " +
                               std::to_string(handles) + " then " +
                               std::to_string(after));

  Command("requests 2 " + Narrow(TempFile(L"missing.txt")), "command-error",
          {"reason=file"});
  std::wstring bad = TempFile(L"bad-orders.txt");
  WriteBytes(bad, "local://C/fine\nlocal://C/wrong chunk=0\n");
  from = ReadLog().size();
  Command("requests 2 " + Narrow(bad), "command-error",
          {"reason=option", "order=\"local://C/wrong chunk=0\""});
  Command("requests 0 " + Narrow(bad), "command-error", {"reason=usage"});
  Expect(!FindLine(ReadLog(), from, "request-result", {"local://C/fine"}, nullptr),
         "nothing of a requests file with a wrong order runs");
}

// The string multimap exports, as the viewer uses them. One map is kept on
// purpose: the report at cef_shutdown must count it.
void CheckMultimaps() {
  cef_string_multimap_t map = g_api.multimap_alloc();
  Expect(map != nullptr && g_api.multimap_size(map) == 0, "a new map is empty");
  Append(map, L"Range", L"bytes=0-1");
  Append(map, L"X-A", L"1");
  Append(map, L"range", L"lower");
  Append(map, L"X-A", L"2");
  Append(map, L"Empty", L"");
  Expect(g_api.multimap_size(map) == 5, "five entries");
  // Range and range are separate entries, each in its place, and the two values of X-A aren't
  // merged. find_count below agrees: 2 for X-A but 1 for Range.
  Expect(MapText(map) == L"Range=bytes=0-1;X-A=1;range=lower;X-A=2;Empty=;",
         "keys keep their case and order");
  std::wstring xa = L"X-A", range = L"Range", none = L"None";
  cef_string_t xa_s = View(xa), range_s = View(range), none_s = View(none);
  Expect(g_api.multimap_find_count(map, &xa_s) == 2 &&
             g_api.multimap_find_count(map, &range_s) == 1 &&
             g_api.multimap_find_count(map, &none_s) == 0,
         "find_count");
  cef_string_t value = {nullptr, 0, nullptr};
  // The value index counts from 0 within one key: X-A has the values 1 and 2, so index 1 gives "2"
  // and index 2 is already past the end.
  Expect(g_api.multimap_enumerate(map, &xa_s, 1, &value) == 1 && Text(&value) == L"2",
         "enumerate gives the second value");
  Expect(value.dtor != nullptr, "enumerate copies the value");
  g_api.utf16_clear(&value);
  Expect(value.str == nullptr, "cef_string_utf16_clear frees an enumerated value");
  Expect(g_api.multimap_enumerate(map, &xa_s, 2, &value) == 0 &&
             g_api.multimap_enumerate(map, &none_s, 0, &value) == 0,
         "enumerate past the values");
  // With five entries the valid indexes are 0 to 4, so 5 and -1 try both ends.
  Expect(g_api.multimap_key(map, 5, &value) == 0 &&
             g_api.multimap_value(map, -1, &value) == 0,
         "key and value past the entries");
  g_api.multimap_clear(map);
  Expect(g_api.multimap_size(map) == 0, "clear empties the map");
  g_api.multimap_free(map);
  Append(g_api.multimap_alloc(), L"Kept", L"on purpose");
}

// With TESTCEF_SHELL=record the engine has pointed our imports of the two
// functions at its recorders.
DWORD WINAPI ShellFromOtherThread(void* result) {
  *static_cast<HINSTANCE*>(result) =
      ShellExecuteA(nullptr, nullptr, "notes.txt", nullptr, "C:\\Docs", SW_HIDE);
  return 0;
}

void CheckShell() {
  // Searched from the first line, because the hook was logged before this check began.
  Expect(FindLine(ReadLog(), 0, "shell-hook", {"patched=2"}, nullptr),
         "both imports of ShellExecute patched");
  size_t from = ReadLog().size();
  HINSTANCE result = ShellExecuteW(g_main, L"open", L"Z:\\nowhere\\Book one.pdf",
                                   L"--page \"3\"", nullptr, SW_SHOWNORMAL);
  // ShellExecute reports success with a value above 32, so 33 makes the caller believe the call
  // worked although nothing was started.
  Expect(reinterpret_cast<INT_PTR>(result) == 33, "ShellExecuteW answers 33");
  std::string line;
  Expect(FindLine(ReadLog(), from, "shell-execute", {"function=ShellExecuteW"}, &line),
         "ShellExecuteW recorded");
  // The log doubles backslashes and escapes quotes, and the C++ literals double them once more:
  // four backslashes here are two in the log and one in the path.
  for (const char* n : {"operation=\"open\"", "file=\"Z:\\\\nowhere\\\\Book one.pdf\"",
                        "parameters=\"--page \\\"3\\\"\"", "directory=\"\"",
                        "show=1", "owner_class=\"TestEngineCheckWindow\"", "gui=1"})
    ExpectIn(line, n);
  // Reset so that the 33 of the first call can't pass for the answer of the second.
  result = nullptr;
  HANDLE thread = CreateThread(nullptr, 0, &ShellFromOtherThread, &result, 0, nullptr);
  WaitForSingleObject(thread, 10000);
  CloseHandle(thread);
  Expect(reinterpret_cast<INT_PTR>(result) == 33, "ShellExecuteA answers 33");
  Expect(FindLine(ReadLog(), from, "shell-execute", {"function=ShellExecuteA"}, &line),
         "ShellExecuteA recorded");
  for (const char* n : {"operation=\"\"", "file=\"notes.txt\"", "parameters=\"\"",
                        "directory=\"C:\\\\Docs\"", "show=0", "owner=0x0",
                        "owner_class=\"\"", "gui=0"})
    ExpectIn(line, n);
}

void CheckPump() {
  size_t from = ReadLog().size();
  // The engine runs a message loop inside work() for 300 ms while the timer ticks every 10 ms, so
  // PumpTick is called again many times and must turn each of them away.
  Command("nest 300", "nest-end", {"ms=300"});
  Expect(!FindLine(ReadLog(), from, "reentered", {}, nullptr),
         "a guarded pump does not re-enter");
  // Off for this one command only. The first nest logged no reentered line, so one found from the
  // same starting point must come from here.
  g_guarded = false;
  Command("nest 200", "nest-end", {"ms=200"});
  g_guarded = true;
  Expect(FindLine(ReadLog(), from, "reentered", {"depth=2"}, nullptr),
         "an unguarded pump is caught re-entering");
  std::string line = Command("stats", "stats", {"where=command"});
  ExpectIn(line, "nests=2");
}

void CheckWindow() {
  size_t from = ReadLog().size();
  // Puts the focus on the main window first, so the browser starts without it and the request is
  // logged with had_focus=0.
  SetFocus(g_main);
  PostMessageW(g_browser_window, WM_SETFOCUS, 0, 0);
  WaitLine(from, "focus-request", {"had_focus=0"});
  WaitLine(from, "focus-gained", {"browser=1"});
  Expect(GetFocus() == g_browser_window, "the browser window took the focus");

  // The low word is the repeat count and bits 16 to 23 are the scan code, so 0x003F0001 reads as
  // repeat 1 and scan 0x3F. The key-up value 0xC03F0001 adds bits 30 and 31, logged as previous=1
  // and up=1.
  PostMessageW(g_browser_window, WM_KEYDOWN, VK_F5, 0x003F0001);
  PostMessageW(g_browser_window, WM_CHAR, 'a', 0x001E0001);
  PostMessageW(g_browser_window, WM_KEYUP, VK_F5, 0xC03F0001);
  WaitLine(from, "key", {"msg=WM_KEYDOWN", "vk=0x74", "lparam=0x3F0001", "repeat=1",
                         "scan=0x3F", "up=0"});
  WaitLine(from, "key", {"msg=WM_CHAR", "char=0x61"});
  WaitLine(from, "key", {"msg=WM_KEYUP", "vk=0x74", "previous=1", "up=1"});

  // Takes the focus away again; otherwise the click below would have nothing to change.
  SetFocus(g_main);
  WaitLine(from, "focus-lost", {"browser=1"});
  PostMessageW(g_browser_window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
  WaitLine(from, "click", {"x=10", "y=20"});
  Expect(PumpUntil([] { return GetFocus() == g_browser_window; }, 5000),
         "a click gives the browser window the focus");

  // Sends WM_SIZE to MainProc, where FitBrowser gives the browser the client area. That is smaller
  // than 640 by 480 because of the frame and caption, so the expected size is read from the
  // window.
  SetWindowPos(g_main, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOMOVE);
  RECT rc;
  GetClientRect(g_main, &rc);
  WaitLine(from, "size", {"width=" + std::to_string(rc.right),
                          "height=" + std::to_string(rc.bottom), "x=0", "y=0"});
}

void CheckClose() {
  Command("close", "close-posted", {"ok=1"});
  Expect(PumpUntil([] { return g_quit; }, 10000), "close ended the loop");
  // The engine lets go of the client at its next work time after the
  // window is gone; the pump stops with the client.
  for (int i = 0; i < 100 && !g_client->freed; ++i) {
    // Once the loop has quit no messages are dispatched and the timer no longer drives the pump,
    // so work() is called directly, up to 100 times with 10 ms between, about a second in all.
    g_api.work();
    Sleep(10);
  }
  Expect(g_client->freed == 1, "the engine released the client");
  KillTimer(nullptr, g_timer);
  Expect(g_life_span->refs == 1, "every life-span handler reference came back");
}

int RunScenario() {
  g_log_path = [] {
    wchar_t buf[1024];
    // The result is 0 for an unset variable, and the needed size, 1024 or more, for a value that
    // doesn't fit. Both end as an empty path, which stops the run below.
    DWORD n = GetEnvironmentVariableW(L"TESTCEF_LOG", buf, 1024);
    return std::wstring(buf, n < 1024 ? n : 0);
  }();
  g_commands_path = [] {
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(L"TESTCEF_COMMANDS", buf, 1024);
    return std::wstring(buf, n < 1024 ? n : 0);
  }();
  if (g_log_path.empty() || g_commands_path.empty()) {
    printf("FAIL: TESTCEF_LOG and TESTCEF_COMMANDS must be set\n");
    // 2 means that the scenario couldn't start; failed checks give 1.
    return 2;
  }
  HMODULE library = LoadLibraryW(L"libcef.dll");
  if (library == nullptr) {
    printf("FAIL: libcef.dll not loaded (%lu)\n", GetLastError());
    return 2;
  }
  Expect(MissingExports(library).empty(), "all 160 exports");
  FindApi(library);

  MakeApp();
  cef_main_args_t args = {GetModuleHandleW(nullptr)};
  // -1 tells the caller that this isn't a sub-process and that it should carry on. The call uses
  // up the reference it is given, hence the separate Pass here and for cef_initialize.
  Expect(g_api.execute_process(&args, g_app->Pass(), nullptr) == -1,
         "cef_execute_process is -1 in the browser process");
  cef_settings_t settings;
  std::memset(&settings, 0, sizeof(settings));
  settings.size = sizeof(settings);
  settings.log_severity = LOGSEVERITY_DISABLE;
  Expect(g_api.initialize(&args, &settings, g_app->Pass(), nullptr) == 1,
         "cef_initialize is 1");

  g_factory = Counted<cef_scheme_handler_factory_t>::Make();
  g_factory->record.create = &FactoryCreate;
  std::wstring local = L"local", domain;
  cef_string_t scheme_s = View(local), domain_s = View(domain);
  Expect(g_api.register_factory(&scheme_s, &domain_s, g_factory->Pass()) == 1,
         "factory registered");

  g_main = MakeMainWindow();
  CreateBrowser();
  Expect(g_browser != nullptr, "a browser");
  if (g_browser == nullptr) return 1;
  // A thread timer without a window: DispatchMessageW calls PumpTick directly. The engine
  // therefore gets work time only while PumpUntil is dispatching.
  g_timer = SetTimer(nullptr, 0, 10, &PumpTick);

  // The order matters: CheckBrowserCalls stores the window that CheckWindow uses, CheckRequests
  // needs its requests to be the first, and CheckClose destroys the window the others work with.
  CheckShell();
  CheckMultimaps();
  CheckBrowserCalls();
  CheckClosedBrowser();
  CheckPopups();
  CheckRequests();
  CheckBatch();
  CheckPump();
  CheckWindow();
  CheckClose();

  // One release too many, on purpose: it must be logged, not crash.
  size_t from = ReadLog().size();
  // WM_DESTROY already gave this reference back. The record can still be reached because the
  // engine never frees its objects.
  Release(g_released_browser);
  Expect(FindLine(ReadLog(), from, "over-release", {"obj=browser", "browser=1"}, nullptr),
         "the extra release is reported");
  g_api.shutdown();
  // Only our own first references are left. g_app had been passed on twice and the factory once.
  Expect(g_app->refs == 1 && g_factory->refs == 1,
         "the engine gave back the app and the factory");
  std::vector<std::string> lines = ReadLog();
  Expect(FindLine(lines, 0, "leak", {"obj=frame", "refs=1"}, nullptr),
         "the kept frame is reported");
  Expect(FindLine(lines, 0, "leak", {"obj=multimap", "count=1"}, nullptr),
         "the kept multimap is reported");
  // The total is exact, so a record forgotten anywhere in the scenario fails the run. The two
  // allowed are the frame from CheckBrowserCalls and the map from CheckMultimaps.
  Expect(FindLine(lines, 0, "shutdown-done", {"leaks=2"}, nullptr),
         "two leaks at shutdown");
  // After this the pointers in g_api and all the engine's records are invalid; what follows reads
  // only the log file.
  FreeLibrary(library);
  Expect(FindLine(ReadLog(), 0, "detach", {"reason=freelibrary", "shutdown=1"}, nullptr),
         "detach after FreeLibrary");
  printf("%s: %d failure(s)\n", g_failures == 0 ? "PASS" : "FAIL", g_failures);
  return g_failures == 0 ? 0 : 1;
}

// The engine's sub-process: the same entry as the viewer's.
int RunSubprocess() {
  HMODULE library = LoadLibraryW(L"libcef.dll");
  // Exits with 0 here too: a sub-process runs no checks, so its exit code reports none.
  if (library == nullptr) return 0;
  FindApi(library);
  MakeApp();
  cef_main_args_t args = {GetModuleHandleW(nullptr)};
  int result = g_api.execute_process(&args, g_app->Pass(), nullptr);
  printf("sub-process: cef_execute_process gave %d\n", result);
  FreeLibrary(library);
  return 0;
}

// Start-up against a cef_initialize that fails: it answers 0 and gives the
// application object back; cef_shutdown may still be called.
int RunInitFail() {
  HMODULE library = LoadLibraryW(L"libcef.dll");
  if (library == nullptr) {
    printf("FAIL: libcef.dll not loaded (%lu)\n", GetLastError());
    return 2;
  }
  FindApi(library);
  MakeApp();
  cef_main_args_t args = {GetModuleHandleW(nullptr)};
  Expect(g_api.execute_process(&args, g_app->Pass(), nullptr) == -1,
         "cef_execute_process is -1 in the browser process");
  cef_settings_t settings;
  std::memset(&settings, 0, sizeof(settings));
  settings.size = sizeof(settings);
  settings.log_severity = LOGSEVERITY_DISABLE;
  Expect(g_api.initialize(&args, &settings, g_app->Pass(), nullptr) == 0,
         "cef_initialize is 0");
  // Tested before cef_shutdown, so a reference returned only during shutdown would count as a
  // failure.
  Expect(g_app->refs == 1, "the engine gave the app back at once");
  g_api.shutdown();
  FreeLibrary(library);
  printf("%s: %d failure(s)\n", g_failures == 0 ? "PASS" : "FAIL", g_failures);
  return g_failures == 0 ? 0 : 1;
}

int RunExports(const wchar_t* path) {
  HMODULE library = LoadLibraryW(path != nullptr ? path : L"libcef.dll");
  if (library == nullptr) {
    printf("not loaded (%lu)\n", GetLastError());
    // Well above the 160 names that can be missing, so a library that didn't load can't be
    // mistaken for a count.
    return 1000;
  }
  std::vector<std::string> missing = MissingExports(library);
  for (const std::string& name : missing) printf("missing %s\n", name.c_str());
  printf("missing-count %u\n", static_cast<unsigned>(missing.size()));
  return static_cast<int>(missing.size());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Comes before any mode is chosen, because the engine's callbacks enter this lock.
  InitializeCriticalSection(&g_lock);
  // Looked for at any position and before the named modes, so a process the engine started never
  // runs the scenario itself. 7 is the length of "--type=", so any kind matches.
  for (int i = 1; i < argc; ++i)
    if (wcsncmp(argv[i], L"--type=", 7) == 0) return RunSubprocess();
  if (argc >= 2 && wcscmp(argv[1], L"exports") == 0)
    return RunExports(argc >= 3 ? argv[2] : nullptr);
  if (argc >= 2 && wcscmp(argv[1], L"run") == 0) return RunScenario();
  if (argc >= 2 && wcscmp(argv[1], L"initfail") == 0) return RunInitFail();
  printf("usage: testengine_check run | initfail | exports [dll]\n");
  return 2;
}
