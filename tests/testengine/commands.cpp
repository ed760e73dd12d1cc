// The command channel: tests make the engine act at any time.
//
// TESTCEF_COMMANDS names a UTF-8 text file. In the browser process (not in
// sub-processes) an engine thread reads it every 20 ms and runs every new
// complete line (ended by LF; a CR before it is dropped) once, each on a new
// engine thread, so several commands run at once. Lines already in the file
// when the engine starts run too; blank lines and lines starting with "#"
// are skipped; a file that shrinks is read again from its start. Words are
// separated by spaces; options are key=value words after the fixed ones.
//
//   popup <url> [gesture=0|1] [name=<frame name>] [frame=...]... [orphan=1]
//       on_before_popup of the newest browser's life-span handler, as the
//       engine calls it before it creates a popup: url "-" is the empty
//       address; a url "@<windows path>" names a file whose whole content,
//       UTF-8 without a byte-order mark and nothing stripped, is the address
//       (spaces, quotes, any length); gesture defaults to 1, name to the
//       empty name. The opener is the browser's main frame unless frame=
//       names another (below).
//   popups <count> <threads> <url-prefix> [gesture=0|1]
//       count popups, to <url-prefix>0 ... <url-prefix><count-1>, index i on
//       thread i % threads; the threads start together.
//   request <url> [chunk=<n>] [out=<windows path>] [raw=1] [timeout=<ms>]
//           [header=<name>:<value>]... [frame=...]... [orphan=1]
//       one resource request served through the factory registered for the
//       url's scheme (and host, or every host). The handler sees the url with
//       scheme and host in lower case, as the engine canonicalises a
//       standard scheme's url, unless raw=1. Reads of chunk bytes (default
//       4096); each wait for a callback's cont gives up after timeout ms
//       (default 10000). out receives the body. Each header= adds a request
//       header, in order, duplicates kept: the option's value is split at its
//       first ":", then name and value are percent-decoded (%XX, UTF-8), so
//       header=Range:bytes%3D0-99 is "Range" = "bytes=0-99" and %20 a space;
//       the name must not be empty. Without header= the request has no
//       headers. The request's get_header_map appends them to the map
//       given. Once the request has ended (its handler
//       released) the callbacks' events are closed: a cont or cancel after
//       that is still counted, and logged as call-after-release when the
//       handler had let the callback go. The request comes from the
//       browser's main frame (identifier: the browser's number, address:
//       the last one loaded, a full path as the file: address the engine
//       makes of it) unless frame= says otherwise.
//   frame= and orphan= (popup and request)
//       frame=none: no frame at all. frame=<id>,<url> (the url
//       percent-decoded), once or more: the frame that asks or opens, then
//       each next one the parent of the one before; the last is the main
//       frame, unless orphan=1 makes it a frame whose parent is unknown
//       (is_main 0, get_parent null). Each get_parent hands out a new record
//       of the parent, counted among the records the viewer must give back.
//   requests <threads> <windows path>
//       the request orders of a UTF-8 file, one a line (LF or CRLF; blank
//       lines and lines starting with "#" skipped; a leading byte-order mark
//       dropped), each in the words that follow "request" above, run on
//       <threads> (1 to 64) new engine threads that start together, order i
//       on thread i % threads; each order logs its own request-result, the
//       whole requests-done. Nothing runs when the file cannot be read or an
//       order is wrong (command-error reason=file, or usage or option with
//       order=).
//   handles
//       closes the handles of the engine threads that have ended, after
//       giving those still running up to 200 ms to end (the poller and this
//       command's own thread are not waited for), then logs the process's
//       handle count: GetProcessHandleCount's, or, when that answers 0 (Wine
//       does, whatever the process holds), the number of the process's
//       entries in the system's handle list, with how many of them are
//       events and their count by object type (types=type:count,...;
//       events=-1 and types=- from GetProcessHandleCount).
//   nest <ms>
//       the next cef_do_message_loop_work runs a nested message loop for ms
//       milliseconds, as the real engine's work sometimes does.
//   busy <ms>
//       the next cef_do_message_loop_work keeps the GUI thread for ms
//       milliseconds without dispatching any message (busy-begin, busy-end).
//   stats
//       logs the pump statistics (also logged at cef_shutdown).
//   close
//       posts WM_CLOSE to the top-level window that holds the newest
//       browser's window.
//   context-menu page|link|image|selection|editable|misspelled|plugin
//       on_before_context_menu of the newest browser's context menu handler,
//       as the engine calls it before it shows its menu, with a model of the
//       engine's own entries for what was clicked (handlers.cpp lists them by
//       command id); logs the entries the handler left.
//   drag-enter files=0|1
//       on_drag_enter of the newest browser's drag handler with drag data
//       that holds a file (files=1) or a link only.
//   download <url> [updates=<n>] [early=0|1] [input=0|1]
//       on_before_download of the newest browser's download handler with an
//       item of that address (a new number for each download), then
//       on_download_updated up to n times (default 2) until the handler
//       cancels, as the engine reports on a download while it runs; with
//       early=1 the first report comes before on_before_download, which the
//       engine then never calls once the download is cancelled. input=1
//       first clicks the page as browse's does (download-skipped
//       reason=click-not-taken when the click is not taken). Logs
//       whether the handler was asked, continued the download and how often
//       it cancelled it.
//   title <text>
//       the display handler's on_title_change with the rest of the line
//       after "title " as the title (UTF-8; "-" is the empty title).
//   fullscreen 0|1
//       the display handler's on_fullscreen_mode_change: the page entered
//       (1) or left (0) a full screen of its own.
//   key <vk> [mods=ctrl+shift+alt+keypad] [type=rawkeydown|keydown|keyup|char]
//       [taken=0|1]
//       a key event as the engine sends it after the page had it: the
//       keyboard handler's on_key_event, unless taken=1 (the page took the
//       key, and the engine tells no handler). vk is decimal or 0x...; type
//       defaults to rawkeydown, mods to none.
//   find-result <count> <active> [final=0|1]
//       the find handler's on_find_result for the newest search the viewer
//       asked for: count matches, the active one's number (from 1); final
//       defaults to 1.
//   print
//       what the engine does first when the reader prints: it asks the
//       system for its default printer (GetDefaultPrinterW, through the
//       library's own import), and logs the answer.
//   Those five run later on the newest browser's GUI thread, as the
//   engine's UI work does; each logs its event there.
//   browse <url> [frame=main|sub] [method=<method>] [transition=<type>]
//          [redirect=0|1] [current=<url>] [input=0|1] [referrer=<url>]
//          [policy=<n>]
//       on_before_browse of the newest browser's request handler, as the
//       engine asks before a navigation: of the main frame (default) or of
//       a frame inside it; method defaults to GET; transition is a number
//       or a source and flags joined by "+" (link, explicit, auto_subframe,
//       manual_subframe, form_submit, reload; forward_back,
//       client_redirect, server_redirect), link by default; redirect is
//       is_redirect (default 0); current is the address the frame shows
//       (for the main frame it stays its address; by default the main
//       frame's last address, a sub-frame's is empty). input=1 first
//       queues a click on the browser's window, as the reader's would
//       come, and waits until the GUI thread has taken it (browse-skipped
//       reason=click-not-taken when it does not within 10 s). referrer (the
//       url percent-decoded) and policy (a cef_referrer_policy_t, 1 the
//       default) are what the request tells of the page that asked.
//   focus main | focus frame=<id>,<url>...
//       what the newest browser's get_focused_frame hands out from now on:
//       the main frame, or the first frame of the chain (as frame= of popup
//       and request).
//   jsdialog <origin-url> [type=alert|confirm|prompt]
//       on_jsdialog of the newest browser's dialog handler, as the engine
//       asks before it shows a page's box; "-" is the empty origin. Logs
//       whether the handler suppressed the box.
//   open-url-from-tab <url> [disposition=current|foreground|background|
//          window|popup] [gesture=0|1]
//       on_open_urlfrom_tab, as the engine asks for a link that is to open
//       in another tab (a Ctrl-click: background, the default; a middle
//       click too) or, for some navigations of the main frame, current;
//       gesture defaults to 1.
//   load-start <url> [frame=main|sub] [shown=<url>]
//       on_load_start of the newest browser's load handler: the frame began
//       to load url. For the main frame url becomes its address, and shown
//       the address its history entry displays (a source view's; url by
//       default).
//   before-unload <url>
//       on_before_unload_dialog of the newest browser's dialog handler, as
//       the engine asks before it shows the "leave this page?" box of the
//       page at url, which becomes the main frame's address.
//   terminate <abnormal|killed|crashed>
//       on_render_process_terminated of the newest browser's request
//       handler, with that status.
//
// Events: see the top of testcef.cpp.
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tests/testengine/testcef.h"

namespace {

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t begin = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > begin) words.push_back(line.substr(begin, i - begin));
  }
  return words;
}

// The options among words[first...]; false for a word without "=".
bool ParseOptions(const std::vector<std::string>& words, size_t first,
                  std::vector<std::pair<std::string, std::string>>* options) {
  for (size_t i = first; i < words.size(); ++i) {
    size_t eq = words[i].find('=');
    if (eq == std::string::npos || eq == 0) return false;
    options->emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
  }
  return true;
}

bool ParseInt(const std::string& text, long long min, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || v < min) return false;
  *value = v;
  return true;
}

void CommandError(const std::string& line, const char* reason) {
  Log("command-error").Utf8("line", line).Word("reason", reason);
}

double ElapsedMs(ULONGLONG since) {
  return static_cast<double>(GetTickCount64() - since);
}

// The whole content of a file; false when it cannot be read.
bool ReadWholeFile(const std::wstring& path, std::string* data) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  data->clear();
  bool ok = true;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(f, buf, sizeof(buf), &n, nullptr)) {
      ok = false;
      break;
    }
    if (n == 0) break;
    data->append(buf, n);
  }
  CloseHandle(f);
  return ok;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes replaced by their bytes; false for a "%" without two hex
// digits after it.
bool PercentDecode(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    int high = HexDigit(text[i + 1]);
    int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    *out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// ---- frame chains ----------------------------------------------------------

struct FrameOfChain {
  long long id = 0;
  std::wstring url;
};

// The frames of frame= options: [0] asks, each next is the parent.
struct FrameChain {
  bool given = false;  // any frame= at all
  bool none = false;   // frame=none
  bool orphan = false;
  std::vector<FrameOfChain> frames;
  // Records made by get_parent, guarded by the engine lock.
  std::vector<ObjectInfo*> made;
};

// A frame of the chain with one reference for the receiver; its parent is
// the next, made when asked for.
cef_frame_t* NewChainFrame(const std::shared_ptr<FrameChain>& chain, size_t index,
                           long browser) {
  auto* facts = new enginefake::FrameFacts();
  const bool last = index + 1 == chain->frames.size();
  const std::wstring url = chain->frames[index].url;
  facts->id = chain->frames[index].id;
  facts->main = last && !chain->orphan;
  facts->url = [url] { return url; };
  if (!last) {
    facts->parent = [chain, index, browser] {
      cef_frame_t* parent = NewChainFrame(chain, index + 1, browser);
      EngineLock lock;
      chain->made.push_back(InfoOf(parent));
      return parent;
    };
  }
  return &NewAnswering<cef_frame_t>("frame", browser, facts)->record;
}

// The frame a request or popup comes from: the main frame of core unless
// the chain names another, or none.
cef_frame_t* OrderFrame(const std::shared_ptr<FrameChain>& chain, BrowserCore* core) {
  if (chain->none || core == nullptr) return nullptr;
  if (!chain->given) return NewFrameRecord(core);
  return NewChainFrame(chain, 0, core->id);
}

// A frame= or orphan= option into chain; false when it is neither or wrong.
bool ParseFrameOption(const std::pair<std::string, std::string>& o, FrameChain* chain) {
  if (o.first == "orphan" && (o.second == "0" || o.second == "1")) {
    chain->orphan = o.second == "1";
    return true;
  }
  if (o.first != "frame") return false;
  if (o.second == "none") {
    chain->none = true;
    return !chain->given;
  }
  size_t comma = o.second.find(',');
  long long id;
  std::string url;
  if (chain->none || comma == std::string::npos ||
      !ParseInt(o.second.substr(0, comma), LLONG_MIN, &id) ||
      !PercentDecode(o.second.substr(comma + 1), &url))
    return false;
  chain->given = true;
  chain->frames.push_back({id, Utf8ToWide(url)});
  return true;
}

// ---- popup ---------------------------------------------------------------

struct PopupOrder {
  std::wstring url;
  std::wstring frame_name;
  std::shared_ptr<FrameChain> chain = std::make_shared<FrameChain>();
  int gesture = 1;
  long long index = -1;
};

// The popup notification, made as the engine makes it. Returns the
// handler's answer, or -1 when it could not be asked.
int RunPopup(const PopupOrder& order) {
  cef_client_t* client = nullptr;
  BrowserCore* core = PickBrowser(&client);
  if (core == nullptr || client == nullptr) {
    Log("popup-skipped")
        .Str("url", order.url)
        .Int("index", order.index)
        .Word("reason", core == nullptr ? "no-browser" : "no-client");
    return -1;
  }
  cef_life_span_handler_t* handler = nullptr;
  if (TE_SLOT(client, get_life_span_handler))
    handler = client->get_life_span_handler(client);
  if (!TE_SLOT(handler, on_before_popup)) {
    LogLine line("popup-result");
    line.Int("browser", core->id)
        .Str("url", order.url)
        .Int("index", order.index)
        .Int("handler", handler != nullptr ? 1 : 0)
        .Int("called", 0);
    if (handler != nullptr) line.Int("handler_deleted", ViewerRelease(handler));
    ViewerRelease(client);
    return -1;
  }

  cef_browser_t* browser = NewBrowserRecord(core);
  cef_frame_t* frame = OrderFrame(order.chain, core);
  cef_string_t target_url = View(order.url);
  cef_string_t target_frame_name = View(order.frame_name);
  // A window.open without features.
  cef_popup_features_t features;
  ZeroMemory(&features, sizeof(features));
  features.menuBarVisible = 1;
  features.statusBarVisible = 1;
  features.toolBarVisible = 1;
  features.locationBarVisible = 1;
  features.scrollbarsVisible = 1;
  features.resizable = 1;
  // The popup's window as the engine proposes it: a top-level window owned
  // by the opener's.
  cef_window_info_t window_info;
  ZeroMemory(&window_info, sizeof(window_info));
  window_info.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS |
                      WS_VISIBLE;
  window_info.x = window_info.y = CW_USEDEFAULT;
  window_info.width = window_info.height = CW_USEDEFAULT;
  window_info.parent_window =
      core->hwnd != nullptr ? GetAncestor(core->hwnd, GA_ROOT) : nullptr;
  cef_browser_settings_t settings = core->settings;
  // *client comes with a reference for the handler, like every record
  // argument; a client the handler puts in its place brings one for us.
  ViewerAddRef(client);
  cef_client_t* client_slot = client;
  int no_javascript_access = 0;

  ULONGLONG start = GetTickCount64();
  int result = handler->on_before_popup(
      handler, browser, frame, &target_url, &target_frame_name,
      WOD_NEW_FOREGROUND_TAB, order.gesture, &features, &window_info,
      &client_slot, &settings, &no_javascript_access);
  double ms = ElapsedMs(start);

  const char* client_out = "same";
  if (client_slot == nullptr) {
    client_out = "null";
  } else if (client_slot != client) {
    client_out = "other";
    ViewerRelease(client_slot);  // no popup is created for it
  }
  Log("popup-result")
      .Int("browser", core->id)
      .Str("url", order.url)
      .Str("frame_name", order.frame_name)
      .Int("gesture", order.gesture)
      .Int("index", order.index)
      .Int("handler", 1)
      .Int("called", 1)
      .Int("result", result)
      .Int("browser_released", InfoOf(browser)->refs == 0 ? 1 : 0)
      .Int("frame_released",
           (frame == nullptr || InfoOf(frame)->refs == 0) &&
                   Unreleased(order.chain->made).empty()
               ? 1
               : 0)
      .Word("client_out", client_out)
      .Int("no_javascript_access", no_javascript_access)
      .Int("handler_deleted", ViewerRelease(handler))
      .Int("ms", static_cast<long long>(ms));
  ViewerRelease(client);  // the reference PickBrowser took for this call
  return result;
}

// One command's work shared out over engine threads of its own: thread t
// runs jobs t, t + threads, t + 2 * threads... of count, all threads starting
// together. Answers whether every job ended within 120 s; threads still
// running after that keep the fan-out, which is then left to them.
struct FanOut {
  std::function<void(long long)> job;
  long long count = 0;
  long long threads = 0;
  HANDLE go = nullptr;
  HANDLE finished = nullptr;
  volatile LONG running = 0;
};

struct FanOutPart {
  FanOut* fan;
  long long first;
};

void RunFanOutPart(void* p) {
  std::unique_ptr<FanOutPart> part(static_cast<FanOutPart*>(p));
  FanOut* f = part->fan;
  WaitForSingleObject(f->go, INFINITE);
  for (long long i = part->first; i < f->count; i += f->threads) f->job(i);
  if (InterlockedDecrement(&f->running) == 0) SetEvent(f->finished);
}

bool RunFanOut(long long count, long long threads,
               std::function<void(long long)> job) {
  auto* f = new FanOut();
  f->job = std::move(job);
  f->count = count;
  f->threads = threads;
  f->go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  f->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  f->running = static_cast<LONG>(threads);
  long long started = 0;
  for (long long t = 0; t < threads; ++t) {
    if (StartEngineThread(&RunFanOutPart, new FanOutPart{f, t}))
      ++started;
    else
      InterlockedDecrement(&f->running);
  }
  SetEvent(f->go);
  bool done = started == 0 ||
              WaitForSingleObject(f->finished, 120000) == WAIT_OBJECT_0;
  if (done) {
    CloseHandle(f->go);
    CloseHandle(f->finished);
    delete f;
  }
  return done;
}

struct Burst {
  std::wstring prefix;
  long long count = 0;
  long long threads = 0;
  int gesture = 1;
  volatile LONG cancelled = 0;
};

void RunBurst(std::shared_ptr<Burst> b) {
  ULONGLONG start = GetTickCount64();
  bool done = RunFanOut(b->count, b->threads, [b](long long i) {
    PopupOrder order;
    order.url = b->prefix + std::to_wstring(i);
    order.gesture = b->gesture;
    order.index = i;
    if (RunPopup(order) == 1) InterlockedIncrement(&b->cancelled);
  });
  Log("popups-done")
      .Int("count", b->count)
      .Int("threads", b->threads)
      .Int("cancelled", b->cancelled)
      .Int("complete", done ? 1 : 0)
      .Int("ms", static_cast<long long>(ElapsedMs(start)));
}

// ---- request -------------------------------------------------------------

using enginefake::CallbackFacts;
using enginefake::RequestFacts;
using enginefake::ResponseFacts;
using CallbackObj = EngineObject<cef_callback_t, CallbackFacts>;

cef_request_t* NewRequestRecord(RequestFacts* facts, long browser) {
  return &NewAnswering<cef_request_t>("request", browser, facts)->record;
}

// Its event is closed, and null, once the request has ended: the record
// outlives it, the event must not.
CallbackObj* NewCallback(long browser) {
  auto* facts = new CallbackFacts();
  facts->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return NewAnswering<cef_callback_t>("callback", browser, facts);
}

struct RequestOrder {
  std::wstring url;
  std::shared_ptr<FrameChain> chain = std::make_shared<FrameChain>();
  long long chunk = 4096;
  std::wstring out;
  bool raw = false;
  DWORD timeout_ms = 10000;
  HeaderList headers;
};

// Scheme and host of a url; the host is empty without "//".
void SplitUrl(const std::wstring& url, std::wstring* scheme, std::wstring* host,
              size_t* host_begin, size_t* host_end) {
  size_t colon = url.find(L':');
  *scheme = colon == std::wstring::npos ? std::wstring() : url.substr(0, colon);
  host->clear();
  *host_begin = *host_end = std::wstring::npos;
  if (colon == std::wstring::npos || url.compare(colon + 1, 2, L"//") != 0) return;
  *host_begin = colon + 3;
  *host_end = url.find_first_of(L"/?#", *host_begin);
  if (*host_end == std::wstring::npos) *host_end = url.size();
  *host = url.substr(*host_begin, *host_end - *host_begin);
}

// The url as the engine hands it to a handler: the scheme in lower case, and
// for a standard scheme the host too (local://C/a arrives as local://c/a).
std::wstring CanonicalUrl(const std::wstring& url) {
  std::wstring scheme, host;
  size_t host_begin, host_end;
  SplitUrl(url, &scheme, &host, &host_begin, &host_end);
  if (scheme.empty()) return url;
  std::wstring out = url;
  CharLowerBuffW(&out[0], static_cast<DWORD>(scheme.size()));
  if (host_begin != std::wstring::npos && host_end > host_begin &&
      IsStandardScheme(scheme))
    CharLowerBuffW(&out[host_begin], static_cast<DWORD>(host_end - host_begin));
  return out;
}

struct RequestRun {
  std::wstring url;          // as the handler sees it
  cef_resource_handler_t* handler = nullptr;
  long browser = 0;
  DWORD timeout_ms = 10000;
  std::vector<ObjectInfo*> passed;  // every record handed to the viewer
  std::vector<CallbackObj*> callbacks;
  ResponseFacts* response = nullptr;
  long long length = -1;
  std::wstring redirect;
  long long read = 0;
  long long reads = 0;
  long long conts = 0;
  bool overrun = false;
  bool engine_cancel = false;
  std::string body;
};

// A callback for the handler, counted among the records passed.
CallbackObj* NewRunCallback(RequestRun& run) {
  CallbackObj* cb = NewCallback(run.browser);
  run.passed.push_back(&cb->info);
  run.callbacks.push_back(cb);
  return cb;
}

// Once the request has ended. A cont or cancel still to come is counted
// and, when the handler no longer holds the callback, logged; it finds no
// event to set.
void CloseCallbackEvents(RequestRun& run) {
  for (CallbackObj* cb : run.callbacks) {
    HANDLE event;
    {
      enginefake::FactsLock lock;
      event = cb->data->event;
      cb->data->event = nullptr;
    }
    if (event != nullptr) CloseHandle(event);
  }
}

// The engine's cancellation of a request it gives up on.
void CancelRequest(RequestRun& run) {
  run.engine_cancel = true;
  if (TE_SLOT(run.handler, cancel)) run.handler->cancel(run.handler);
}

bool WaitCont(RequestRun& run, CallbackObj* cb, const char* stage) {
  if (WaitForSingleObject(cb->data->event, run.timeout_ms) == WAIT_OBJECT_0)
    return true;
  Log("timeout").Str("url", run.url).Word("stage", stage)
      .Int("ms", run.timeout_ms);
  return false;
}

// Drives a handler through one request as the engine's resource loader does;
// returns how it ended.
const char* DriveHandler(RequestRun& run, RequestFacts* request_data,
                         long long chunk) {
  cef_resource_handler_t* h = run.handler;
  cef_request_t* request = NewRequestRecord(request_data, run.browser);
  run.passed.push_back(InfoOf(request));
  CallbackObj* cb = NewRunCallback(run);
  if (!TE_SLOT(h, process_request)) {
    // Never handed over after all.
    InfoRelease(InfoOf(request));
    InfoRelease(&cb->info);
    return "no-process-request";
  }
  if (!h->process_request(h, request, &cb->record)) return "refused";
  if (!WaitCont(run, cb, "process_request")) {
    CancelRequest(run);
    return "timeout";
  }
  run.conts += cb->data->conts;
  if (cb->data->cancels > 0) return "cancelled";

  auto* response =
      NewAnswering<cef_response_t>("response", run.browser, new ResponseFacts());
  run.passed.push_back(&response->info);
  run.response = response->data;
  int64 length = -1;  // unknown until the handler says
  cef_string_t redirect = {nullptr, 0, nullptr};
  if (TE_SLOT(h, get_response_headers))
    h->get_response_headers(h, &response->record, &length, &redirect);
  else
    InfoRelease(&response->info);
  run.length = length;
  run.redirect = ToWide(&redirect);
  if (redirect.str != nullptr && redirect.dtor != nullptr) redirect.dtor(redirect.str);
  if (!run.redirect.empty()) return "redirect";

  if (!TE_SLOT(h, read_response)) return "no-read-response";
  const size_t kGuard = 16;
  std::vector<unsigned char> buffer(static_cast<size_t>(chunk) + kGuard);
  int zero_run = 0;
  for (;;) {
    if (run.length >= 0 && run.read >= run.length) return "length";
    std::memset(&buffer[static_cast<size_t>(chunk)], 0xA5, kGuard);
    CallbackObj* read_cb = NewRunCallback(run);
    int bytes_read = 0;
    int more = h->read_response(h, buffer.data(), static_cast<int>(chunk),
                                &bytes_read, &read_cb->record);
    ++run.reads;
    for (size_t i = 0; i < kGuard; ++i)
      if (buffer[static_cast<size_t>(chunk) + i] != 0xA5) run.overrun = true;
    if (!more) {
      run.conts += read_cb->data->conts;
      return "false";
    }
    if (bytes_read < 0 || bytes_read > chunk) {
      Log("bad-read").Str("url", run.url).Int("bytes_read", bytes_read)
          .Int("bytes_to_read", chunk);
      CancelRequest(run);
      return "error";
    }
    if (bytes_read > 0) {
      run.conts += read_cb->data->conts;
      run.body.append(reinterpret_cast<const char*>(buffer.data()), bytes_read);
      run.read += bytes_read;
      zero_run = 0;
      continue;
    }
    // Nothing yet: the handler calls cont once there is more to read.
    if (!WaitCont(run, read_cb, "read_response")) {
      CancelRequest(run);
      return "timeout";
    }
    run.conts += read_cb->data->conts;
    if (read_cb->data->cancels > 0) return "cancelled";
    if (++zero_run >= 1000) {
      Log("stalled").Str("url", run.url).Int("reads", run.reads)
          .Int("read", run.read).Int("length", run.length);
      CancelRequest(run);
      return "stall";
    }
  }
}

void RunRequest(const RequestOrder& order) {
  ULONGLONG start = GetTickCount64();
  RequestRun run;
  run.url = order.raw ? order.url : CanonicalUrl(order.url);
  run.timeout_ms = order.timeout_ms;
  std::wstring scheme, host;
  size_t host_begin, host_end;
  SplitUrl(run.url, &scheme, &host, &host_begin, &host_end);

  const char* end = nullptr;
  long long handler_deleted = -1;
  cef_scheme_handler_factory_t* factory = FindFactory(scheme, host);
  if (factory == nullptr) {
    end = "no-factory";
  } else {
    BrowserCore* core = PickBrowser(nullptr);
    run.browser = core != nullptr ? core->id : 0;
    // Requests that belong to no browser come with neither browser nor
    // frame.
    cef_browser_t* browser = core != nullptr ? NewBrowserRecord(core) : nullptr;
    cef_frame_t* frame = OrderFrame(order.chain, core);
    auto* request_data = new RequestFacts();
    request_data->url = run.url;
    request_data->headers = order.headers;
    cef_request_t* request = NewRequestRecord(request_data, run.browser);
    if (browser != nullptr) run.passed.push_back(InfoOf(browser));
    if (frame != nullptr) run.passed.push_back(InfoOf(frame));
    run.passed.push_back(InfoOf(request));
    std::wstring scheme_lower = scheme;
    CharLowerBuffW(&scheme_lower[0], static_cast<DWORD>(scheme_lower.size()));
    cef_string_t scheme_name = View(scheme_lower);
    if (TE_SLOT(factory, create)) {
      run.handler = factory->create(factory, browser, frame, &scheme_name, request);
    } else {
      for (ObjectInfo* info : run.passed) InfoRelease(info);
    }
    ViewerRelease(factory);  // the reference FindFactory took for us
    if (run.handler == nullptr) {
      end = "no-handler";
    } else {
      end = DriveHandler(run, request_data, order.chunk);
      handler_deleted = ViewerRelease(run.handler);
    }
  }
  CloseCallbackEvents(run);
  {
    EngineLock lock;
    run.passed.insert(run.passed.end(), order.chain->made.begin(), order.chain->made.end());
  }

  int written = -1;
  if (!order.out.empty()) {
    HANDLE f = CreateFileW(order.out.c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    written = 0;
    if (f != INVALID_HANDLE_VALUE) {
      DWORD n = 0;
      written = run.body.empty() ||
                (WriteFile(f, run.body.data(), static_cast<DWORD>(run.body.size()),
                           &n, nullptr) &&
                 n == run.body.size());
      CloseHandle(f);
    }
  }

  int status = 0;
  std::wstring status_text, mime_type, headers;
  int header_maps = 0;
  if (run.response != nullptr) {
    enginefake::FactsLock lock;
    status = run.response->status;
    status_text = run.response->status_text;
    mime_type = run.response->mime_type;
    for (size_t i = 0; i < run.response->headers.size(); ++i) {
      if (i > 0) headers += L'\n';
      headers += run.response->headers[i].first + L": " +
                 run.response->headers[i].second;
    }
    for (const std::string& call : run.response->calls) header_maps += call == "header_map";
  }
  std::string leaked = Unreleased(run.passed);
  LogLine line("request-result");
  line.Str("url", order.url)
      .Str("request_url", run.url)
      .Int("browser", run.browser)
      .Int("status", status)
      .Str("status_text", status_text)
      .Str("mime", mime_type)
      .Int("length", run.length)
      .Int("read", run.read)
      .Int("reads", run.reads)
      .Word("end", end)
      .Int("conts", run.conts)
      .Int("handler_deleted", handler_deleted)
      .Int("released", leaked.empty() ? 1 : 0)
      .Utf8("leaked", leaked)
      .Int("overrun", run.overrun ? 1 : 0)
      .Int("engine_cancel", run.engine_cancel ? 1 : 0)
      .Str("headers", headers)
      .Int("header_maps", header_maps);
  if (!run.redirect.empty()) line.Str("redirect", run.redirect);
  if (!order.out.empty()) line.Str("out", order.out).Int("written", written);
  line.Int("ms", static_cast<long long>(ElapsedMs(start)));
}

// The words of a request order, from the url on; returns the reason of a
// command-error, or null.
const char* ParseRequestOrder(const std::vector<std::string>& words,
                              size_t first, RequestOrder* order) {
  std::vector<std::pair<std::string, std::string>> options;
  if (words.size() <= first || !ParseOptions(words, first + 1, &options))
    return "usage";
  order->url = Utf8ToWide(words[first]);
  for (const auto& o : options) {
    long long v;
    if (o.first == "chunk" && ParseInt(o.second, 1, &v) && v <= (1 << 24)) {
      order->chunk = v;
    } else if (o.first == "out") {
      order->out = Utf8ToWide(o.second);
    } else if (o.first == "raw" && (o.second == "0" || o.second == "1")) {
      order->raw = o.second == "1";
    } else if (o.first == "timeout" && ParseInt(o.second, 0, &v) &&
               v < 0x7FFFFFFF) {
      order->timeout_ms = static_cast<DWORD>(v);
    } else if (o.first == "header") {
      // Split first, decoded after: an escaped ":" belongs to the name or
      // the value it stands in.
      size_t colon = o.second.find(':');
      std::string name, value;
      if (colon == std::string::npos ||
          !PercentDecode(o.second.substr(0, colon), &name) || name.empty() ||
          !PercentDecode(o.second.substr(colon + 1), &value))
        return "option";
      order->headers.emplace_back(Utf8ToWide(name), Utf8ToWide(value));
    } else if (!ParseFrameOption(o, order->chain.get())) {
      return "option";
    }
  }
  return nullptr;
}

// ---- requests ------------------------------------------------------------

struct RequestBatch {
  std::vector<RequestOrder> orders;
  long long threads = 0;
};

void RunBatch(std::shared_ptr<RequestBatch> b) {
  ULONGLONG start = GetTickCount64();
  long long count = static_cast<long long>(b->orders.size());
  bool done = RunFanOut(count, b->threads, [b](long long i) {
    RunRequest(b->orders[static_cast<size_t>(i)]);
  });
  Log("requests-done")
      .Int("count", count)
      .Int("threads", b->threads)
      .Int("complete", done ? 1 : 0)
      .Int("ms", static_cast<long long>(ElapsedMs(start)));
}

// The orders of a requests file: one a line, LF or CRLF, in the words of
// the request command after "request"; blank lines and lines starting with
// "#" are skipped. Returns the reason of a command-error, or null; *bad
// receives the order that is wrong.
const char* ReadRequestOrders(const std::wstring& path,
                              std::vector<RequestOrder>* orders,
                              std::string* bad) {
  std::string data;
  if (!ReadWholeFile(path, &data)) return "file";
  if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) data.erase(0, 3);
  size_t begin = 0;
  while (begin < data.size()) {
    size_t nl = data.find('\n', begin);
    if (nl == std::string::npos) nl = data.size();
    std::string text = data.substr(begin, nl - begin);
    begin = nl + 1;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::vector<std::string> words = SplitWords(text);
    if (words.empty() || words[0][0] == '#') continue;
    RequestOrder order;
    if (const char* reason = ParseRequestOrder(words, 0, &order)) {
      *bad = text;
      return reason;
    }
    orders->push_back(order);
  }
  return nullptr;
}

// ---- handles -------------------------------------------------------------

// Held by the poller while it has the command file open, and by the handle
// count, which must not see that passing handle.
SRWLOCK g_command_file_lock = SRWLOCK_INIT;
volatile DWORD g_poller_thread = 0;

// This process's entries in the system's handle list (extended form: full
// process identifiers), probe left out; -1 when the list cannot be had.
// probe is an event of the caller's: the type of its entry tells *events
// how many of the others are events. types gets their count by object
// type ("type:count,..."), which says what a leak is.
long long ListedHandles(HANDLE probe, long long* events, std::string* types) {
  using QueryFn = LONG(NTAPI*)(ULONG, void*, ULONG, ULONG*);
  auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(
      GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  struct Entry {
    void* object;
    ULONG_PTR process_id;
    ULONG_PTR handle;
    ULONG access;
    USHORT creator_back_trace;
    USHORT object_type;
    ULONG attributes;
    ULONG reserved;
  };
  struct List {
    ULONG_PTR count;
    ULONG_PTR reserved;
    Entry entries[1];
  };
  const ULONG kExtendedHandleInformation = 64;
  const LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
  std::vector<ULONG_PTR> buffer(1 << 14);
  for (int attempt = 0; attempt < 8; ++attempt) {
    ULONG bytes = static_cast<ULONG>(buffer.size() * sizeof(ULONG_PTR));
    ULONG needed = 0;
    LONG status = query(kExtendedHandleInformation, buffer.data(), bytes, &needed);
    if (status == kLengthMismatch) {
      // The list grows while we look: room for more than it asked.
      size_t want = (needed > bytes ? needed : bytes) * 2 / sizeof(ULONG_PTR);
      buffer.resize(want);
      continue;
    }
    if (status < 0) return -1;
    const List* list = reinterpret_cast<const List*>(buffer.data());
    ULONG_PTR pid = GetCurrentProcessId();
    long long mine = 0;
    int event_type = -1;
    std::map<int, int> by_type;
    for (ULONG_PTR i = 0; i < list->count; ++i) {
      const Entry& e = list->entries[i];
      if (e.process_id != pid) continue;
      if (e.handle == reinterpret_cast<ULONG_PTR>(probe)) {
        event_type = e.object_type;
        continue;
      }
      ++mine;
      ++by_type[e.object_type];
    }
    *events = event_type < 0 ? -1 : by_type[event_type];
    for (const auto& t : by_type)
      *types += (types->empty() ? "" : ",") + std::to_string(t.first) + ":" +
                std::to_string(t.second);
    return mine;
  }
  return -1;
}

void LogHandleCount() {
  // A command that has just logged its result may still be ending: its
  // thread gets a moment before its handle is counted as a leak.
  CloseEndedThreads({GetCurrentThreadId(), g_poller_thread}, 200);
  DWORD count = 0;
  long long listed = -1;
  AcquireSRWLockExclusive(&g_command_file_lock);
  // Wine answers 0 whatever the process holds; its handle list is right.
  BOOL ok = GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0;
  std::string types;
  long long events = -1;
  if (!ok) {
    const HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    listed = ListedHandles(probe, &events, &types);
    if (probe != nullptr) CloseHandle(probe);
  }
  ReleaseSRWLockExclusive(&g_command_file_lock);
  Log("handles")
      .Int("count", ok ? static_cast<long long>(count) : listed)
      .Int("events", events)
      .Word("source", ok ? "process" : "list")
      .Word("types", types.empty() ? "-" : types.c_str());
}

// ---- navigation notifications ---------------------------------------------

const struct {
  const char* name;
  unsigned value;
} kTransitionWords[] = {
    {"link", TT_LINK},
    {"explicit", TT_EXPLICIT},
    {"auto_subframe", TT_AUTO_SUBFRAME},
    {"manual_subframe", TT_MANUAL_SUBFRAME},
    {"form_submit", TT_FORM_SUBMIT},
    {"reload", TT_RELOAD},
    {"forward_back", TT_FORWARD_BACK_FLAG},
    {"client_redirect", TT_CLIENT_REDIRECT_FLAG},
    {"server_redirect", TT_SERVER_REDIRECT_FLAG},
};

bool ParseTransition(const std::string& text, unsigned* value) {
  long long number;
  if (ParseInt(text, 0, &number)) {
    *value = static_cast<unsigned>(number);
    return true;
  }
  *value = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('+', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    bool known = false;
    for (const auto& w : kTransitionWords) {
      if (word == w.name) {
        *value |= w.value;
        known = true;
      }
    }
    if (!known) return false;
    start = end + 1;
  }
  return true;
}

// The newest browser's client, with a reference for the caller; logs
// <event> reason=no-browser|no-client when there is none.
BrowserCore* ClientFor(const char* event, cef_client_t** client) {
  BrowserCore* core = PickBrowser(client);
  if (core == nullptr || *client == nullptr) {
    Log(event).Word("reason", core == nullptr ? "no-browser" : "no-client");
    return nullptr;
  }
  return core;
}

cef_request_handler_t* RequestHandlerOf(cef_client_t* client) {
  return TE_SLOT(client, get_request_handler) ? client->get_request_handler(client) : nullptr;
}

struct BrowseOrder {
  std::wstring url;
  bool input = false;
  bool main = true;
  std::wstring method = L"GET";
  unsigned transition = TT_LINK;
  int redirect = 0;
  bool has_current = false;
  std::wstring current;
  std::wstring referrer;
  cef_referrer_policy_t policy = REFERRER_POLICY_DEFAULT;
};

void SetEventTask(BrowserCore*, void* event) { SetEvent(static_cast<HANDLE>(event)); }

}  // namespace

bool ClickPage(BrowserCore* core) {
  HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const LPARAM at = MAKELPARAM(10, 10);
  // Posted messages are taken in order: once the task has run, the click
  // has been taken from the queue.
  const bool posted = PostMessageW(core->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at) &&
                      PostMessageW(core->hwnd, WM_LBUTTONUP, 0, at) &&
                      PostToBrowserThread(core, &SetEventTask, taken);
  const bool done = posted && WaitForSingleObject(taken, 10000) == WAIT_OBJECT_0;
  // A task still queued sets the event later: it stays open for it.
  if (done || !posted) CloseHandle(taken);
  return done;
}

namespace {

void BrowseNow(const BrowseOrder& order) {
  cef_client_t* client = nullptr;
  BrowserCore* core = ClientFor("browse-skipped", &client);
  if (core == nullptr) return;
  cef_request_handler_t* handler = RequestHandlerOf(client);
  LogLine line("browse-result");
  line.Int("browser", core->id)
      .Str("url", order.url)
      .Word("frame", order.main ? "main" : "sub")
      .Str("method", order.method)
      .Hex("transition", order.transition)
      .Int("redirect", order.redirect)
      .Str("referrer", order.referrer)
      .Int("policy", order.policy)
      .Int("input", order.input ? 1 : 0)
      .Int("handler", handler != nullptr ? 1 : 0);
  if (TE_SLOT(handler, on_before_browse)) {
    if (order.main && order.has_current) {
      EngineLock lock;
      core->url = order.current;
    }
    cef_frame_t* frame = order.main ? NewFrameRecord(core) : NewSubFrameRecord(core, order.current);
    cef_browser_t* browser = NewBrowserRecord(core);
    // Kept with the record, which a late call may still reach.
    auto* facts = new RequestFacts();
    facts->url = order.url;
    facts->method = order.method;
    facts->transition = static_cast<cef_transition_type_t>(order.transition);
    facts->referrer = order.referrer;
    facts->referrer_policy = order.policy;
    cef_request_t* request = NewRequestRecord(facts, core->id);
    const int result = handler->on_before_browse(handler, browser, frame, request, order.redirect);
    line.Int("called", 1)
        .Int("result", result)
        .Int("browser_released", InfoOf(browser)->refs == 0 ? 1 : 0)
        .Int("frame_released", InfoOf(frame)->refs == 0 ? 1 : 0)
        .Int("request_released", InfoOf(request)->refs == 0 ? 1 : 0);
  } else {
    line.Int("called", 0);
  }
  if (handler != nullptr) line.Int("handler_deleted", ViewerRelease(handler));
  ViewerRelease(client);
}

// The reader's click comes first, from this thread; the engine asks on its
// UI thread.
void RunBrowse(const BrowseOrder& order) {
  BrowserCore* core = PickBrowser(nullptr);
  if (order.input && (core == nullptr || !ClickPage(core))) {
    Log("browse-skipped").Word("reason", "click-not-taken");
    return;
  }
  if (!OnBrowserThread([&] { BrowseNow(order); }))
    Log("browse-skipped").Word("reason", "no-browser");
}

const struct {
  const char* name;
  cef_window_open_disposition_t value;
} kDispositionWords[] = {
    {"current", WOD_CURRENT_TAB},
    {"foreground", WOD_NEW_FOREGROUND_TAB},
    {"background", WOD_NEW_BACKGROUND_TAB},
    {"window", WOD_NEW_WINDOW},
    {"popup", WOD_NEW_POPUP},
};

void RunOpenUrlFromTabNow(const std::wstring& url, cef_window_open_disposition_t disposition,
                          int gesture) {
  cef_client_t* client = nullptr;
  BrowserCore* core = ClientFor("open-url-from-tab-skipped", &client);
  if (core == nullptr) return;
  cef_request_handler_t* handler = RequestHandlerOf(client);
  LogLine line("open-url-from-tab-result");
  line.Int("browser", core->id)
      .Str("url", url)
      .Int("disposition", disposition)
      .Int("gesture", gesture)
      .Int("handler", handler != nullptr ? 1 : 0);
  if (TE_SLOT(handler, on_open_urlfrom_tab)) {
    cef_browser_t* browser = NewBrowserRecord(core);
    cef_frame_t* frame = NewFrameRecord(core);
    cef_string_t target = View(url);
    const int result =
        handler->on_open_urlfrom_tab(handler, browser, frame, &target, disposition, gesture);
    line.Int("called", 1)
        .Int("result", result)
        .Int("browser_released", InfoOf(browser)->refs == 0 ? 1 : 0)
        .Int("frame_released", InfoOf(frame)->refs == 0 ? 1 : 0);
  } else {
    line.Int("called", 0);
  }
  if (handler != nullptr) line.Int("handler_deleted", ViewerRelease(handler));
  ViewerRelease(client);
}

void RunLoadStartNow(const std::wstring& url, bool main, const std::wstring& shown) {
  cef_client_t* client = nullptr;
  BrowserCore* core = ClientFor("load-start-skipped", &client);
  if (core == nullptr) return;
  if (main) {
    EngineLock lock;
    core->url = url;
    core->shown_url = shown;
  }
  cef_load_handler_t* handler =
      TE_SLOT(client, get_load_handler) ? client->get_load_handler(client) : nullptr;
  LogLine line("load-start-result");
  line.Int("browser", core->id)
      .Str("url", url)
      .Word("frame", main ? "main" : "sub")
      .Int("handler", handler != nullptr ? 1 : 0);
  if (TE_SLOT(handler, on_load_start)) {
    cef_browser_t* browser = NewBrowserRecord(core);
    cef_frame_t* frame = main ? NewFrameRecord(core) : NewSubFrameRecord(core, url);
    handler->on_load_start(handler, browser, frame);
    line.Int("called", 1)
        .Int("browser_released", InfoOf(browser)->refs == 0 ? 1 : 0)
        .Int("frame_released", InfoOf(frame)->refs == 0 ? 1 : 0);
  } else {
    line.Int("called", 0);
  }
  if (handler != nullptr) line.Int("handler_deleted", ViewerRelease(handler));
  ViewerRelease(client);
}

void RunBeforeUnloadNow(const std::wstring& url) {
  cef_client_t* client = nullptr;
  BrowserCore* core = ClientFor("before-unload-skipped", &client);
  if (core == nullptr) return;
  {
    EngineLock lock;
    core->url = url;
  }
  cef_jsdialog_handler_t* handler =
      TE_SLOT(client, get_jsdialog_handler) ? client->get_jsdialog_handler(client) : nullptr;
  LogLine line("before-unload-result");
  line.Int("browser", core->id).Str("url", url).Int("handler", handler != nullptr ? 1 : 0);
  if (TE_SLOT(handler, on_before_unload_dialog)) {
    cef_browser_t* browser = NewBrowserRecord(core);
    // Kept with the record, which a late call may still reach.
    auto* facts = new enginefake::JsDialogFacts();
    auto* callback = NewAnswering<cef_jsdialog_callback_t>("jsdialog-callback", core->id, facts);
    const std::wstring text = L"Leave this page?";
    const cef_string_t message = View(text);
    const int result =
        handler->on_before_unload_dialog(handler, browser, &message, 0, &callback->record);
    line.Int("called", 1)
        .Int("result", result)
        .Int("conts", facts->conts)
        .Int("success", facts->success)
        .Int("browser_released", InfoOf(browser)->refs == 0 ? 1 : 0)
        .Int("callback_released", callback->info.refs == 0 ? 1 : 0);
  } else {
    line.Int("called", 0);
  }
  if (handler != nullptr) line.Int("handler_deleted", ViewerRelease(handler));
  ViewerRelease(client);
}

// The frame the newest browser's get_focused_frame hands out from now on:
// the chain's first, or the main frame for none.
void SetFocusedFrame(std::shared_ptr<FrameChain> chain) {
  BrowserCore* core = PickBrowser(nullptr);
  if (core == nullptr) {
    Log("focus-skipped").Word("reason", "no-browser");
    return;
  }
  const long id = core->id;
  EngineLock lock;
  if (chain)
    core->focused = [chain, id] { return NewChainFrame(chain, 0, id); };
  else
    core->focused = nullptr;
}

void RunJsDialogNow(const std::wstring& origin, cef_jsdialog_type_t type) {
  cef_client_t* client = nullptr;
  BrowserCore* core = ClientFor("jsdialog-skipped", &client);
  if (core == nullptr) return;
  cef_jsdialog_handler_t* handler =
      TE_SLOT(client, get_jsdialog_handler) ? client->get_jsdialog_handler(client) : nullptr;
  LogLine line("jsdialog-result");
  line.Int("browser", core->id)
      .Str("origin", origin)
      .Int("type", type)
      .Int("handler", handler != nullptr ? 1 : 0);
  if (TE_SLOT(handler, on_jsdialog)) {
    cef_browser_t* browser = NewBrowserRecord(core);
    // Kept with the record, which a late call may still reach.
    auto* facts = new enginefake::JsDialogFacts();
    auto* callback = NewAnswering<cef_jsdialog_callback_t>("jsdialog-callback", core->id, facts);
    const std::wstring text = L"A box of the page";
    const std::wstring empty;
    const cef_string_t origin_url = View(origin);
    const cef_string_t message = View(text);
    const cef_string_t none = View(empty);
    // The engine's own answer unless the handler changes it.
    int suppress = 0;
    const int result = handler->on_jsdialog(handler, browser, &origin_url, &none, type,
                                            &message, &none, &callback->record, &suppress);
    line.Int("called", 1)
        .Int("result", result)
        .Int("suppress", suppress)
        .Int("conts", facts->conts)
        .Int("browser_released", InfoOf(browser)->refs == 0 ? 1 : 0)
        .Int("callback_released", callback->info.refs == 0 ? 1 : 0);
  } else {
    line.Int("called", 0);
  }
  if (handler != nullptr) line.Int("handler_deleted", ViewerRelease(handler));
  ViewerRelease(client);
}

void RunTerminateNow(cef_termination_status_t status) {
  cef_client_t* client = nullptr;
  BrowserCore* core = ClientFor("terminate-skipped", &client);
  if (core == nullptr) return;
  cef_request_handler_t* handler = RequestHandlerOf(client);
  LogLine line("terminate-result");
  line.Int("browser", core->id).Int("status", status).Int("handler", handler != nullptr ? 1 : 0);
  if (TE_SLOT(handler, on_render_process_terminated)) {
    cef_browser_t* browser = NewBrowserRecord(core);
    handler->on_render_process_terminated(handler, browser, status);
    line.Int("called", 1).Int("browser_released", InfoOf(browser)->refs == 0 ? 1 : 0);
  } else {
    line.Int("called", 0);
  }
  if (handler != nullptr) line.Int("handler_deleted", ViewerRelease(handler));
  ViewerRelease(client);
}

// ---- dispatch ------------------------------------------------------------

// A handler call the engine makes on its UI thread, made there; logs event
// reason=no-browser without a browser window.
void OnUiThread(const char* event, const std::function<void()>& call) {
  if (!OnBrowserThread(call)) Log(event).Word("reason", "no-browser");
}

void RunCommand(void* p) {
  std::unique_ptr<std::string> line(static_cast<std::string*>(p));
  std::vector<std::string> words = SplitWords(*line);
  const std::string& verb = words[0];
  std::vector<std::pair<std::string, std::string>> options;

  if (verb == "popup") {
    if (words.size() < 2 || !ParseOptions(words, 2, &options))
      return CommandError(*line, "usage");
    PopupOrder order;
    if (words[1][0] == '@') {
      // An address no command word can carry: spaces, quotes, any length.
      std::string address;
      if (!ReadWholeFile(Utf8ToWide(words[1].substr(1)), &address))
        return CommandError(*line, "file");
      order.url = Utf8ToWide(address);
    } else if (words[1] != "-") {
      order.url = Utf8ToWide(words[1]);
    }
    for (const auto& o : options) {
      long long v;
      if (o.first == "gesture" && ParseInt(o.second, 0, &v) && v <= 1)
        order.gesture = static_cast<int>(v);
      else if (o.first == "name")
        order.frame_name = Utf8ToWide(o.second);
      else if (!ParseFrameOption(o, order.chain.get()))
        return CommandError(*line, "option");
    }
    RunPopup(order);
  } else if (verb == "popups") {
    auto b = std::make_shared<Burst>();
    if (words.size() < 4 || !ParseInt(words[1], 0, &b->count) ||
        !ParseInt(words[2], 1, &b->threads) || b->threads > 64 ||
        !ParseOptions(words, 4, &options)) {
      return CommandError(*line, "usage");
    }
    b->prefix = Utf8ToWide(words[3]);
    for (const auto& o : options) {
      long long v;
      if (o.first == "gesture" && ParseInt(o.second, 0, &v) && v <= 1) {
        b->gesture = static_cast<int>(v);
      } else {
        return CommandError(*line, "option");
      }
    }
    RunBurst(b);
  } else if (verb == "request") {
    RequestOrder order;
    if (const char* reason = ParseRequestOrder(words, 1, &order))
      return CommandError(*line, reason);
    RunRequest(order);
  } else if (verb == "requests") {
    auto b = std::make_shared<RequestBatch>();
    if (words.size() != 3 || !ParseInt(words[1], 1, &b->threads) ||
        b->threads > 64) {
      return CommandError(*line, "usage");
    }
    std::string bad;
    if (const char* reason =
            ReadRequestOrders(Utf8ToWide(words[2]), &b->orders, &bad)) {
      LogLine error("command-error");
      error.Utf8("line", *line).Word("reason", reason);
      if (!bad.empty()) error.Utf8("order", bad);
      return;
    }
    RunBatch(b);
  } else if (verb == "handles") {
    if (words.size() != 1) return CommandError(*line, "usage");
    LogHandleCount();
  } else if (verb == "nest") {
    long long ms;
    if (words.size() != 2 || !ParseInt(words[1], 1, &ms) || ms > 600000)
      return CommandError(*line, "usage");
    ScheduleNest(static_cast<int>(ms));
  } else if (verb == "busy") {
    long long ms;
    if (words.size() != 2 || !ParseInt(words[1], 1, &ms) || ms > 600000)
      return CommandError(*line, "usage");
    ScheduleNest(-static_cast<int>(ms));
  } else if (verb == "stats") {
    LogPumpStats("command");
  } else if (verb == "close") {
    BrowserCore* core = PickBrowser(nullptr);
    HWND top = core != nullptr && core->hwnd != nullptr
                   ? GetAncestor(core->hwnd, GA_ROOT)
                   : nullptr;
    if (top == nullptr) {
      Log("close-skipped").Word("reason", "no-browser");
      return;
    }
    BOOL ok = PostMessageW(top, WM_CLOSE, 0, 0);
    Log("close-posted").Int("browser", core->id).Ptr("hwnd", top).Int("ok", ok ? 1 : 0);
  } else if (verb == "title") {
    if (words.size() < 2) return CommandError(*line, "usage");
    const size_t start = line->find_first_not_of(" \t", line->find(verb) + verb.size());
    const std::string text = line->substr(start);
    SendTitle(text == "-" ? std::wstring() : Utf8ToWide(text));
  } else if (verb == "fullscreen") {
    if (words.size() != 2 || (words[1] != "0" && words[1] != "1"))
      return CommandError(*line, "usage");
    SendFullscreen(words[1] == "1" ? 1 : 0);
  } else if (verb == "print") {
    if (words.size() != 1) return CommandError(*line, "usage");
    SendPrint();
  } else if (verb == "find-result") {
    long long count, active, final_update = 1;
    if (words.size() < 3 || words.size() > 4 || !ParseInt(words[1], 0, &count) ||
        !ParseInt(words[2], 0, &active) ||
        (words.size() == 4 && (words[3].compare(0, 6, "final=") != 0 ||
                               !ParseInt(words[3].substr(6), 0, &final_update))))
      return CommandError(*line, "usage");
    SendFindResult(static_cast<int>(count), static_cast<int>(active),
                   final_update != 0 ? 1 : 0);
  } else if (verb == "key") {
    cef_key_event_t event;
    ZeroMemory(&event, sizeof(event));
    event.type = KEYEVENT_RAWKEYDOWN;
    bool taken = false;
    char* end = nullptr;
    if (words.size() < 2 || !ParseOptions(words, 2, &options))
      return CommandError(*line, "usage");
    event.windows_key_code = static_cast<int>(strtol(words[1].c_str(), &end, 0));
    if (end == nullptr || *end != '\0') return CommandError(*line, "usage");
    for (const auto& o : options) {
      if (o.first == "taken" && (o.second == "0" || o.second == "1")) {
        taken = o.second == "1";
      } else if (o.first == "type") {
        const char* const types[] = {"rawkeydown", "keydown", "keyup", "char"};
        int found = -1;
        for (int i = 0; i < 4; ++i)
          if (o.second == types[i]) found = i;
        if (found < 0) return CommandError(*line, "option");
        event.type = static_cast<cef_key_event_type_t>(found);
      } else if (o.first == "mods") {
        const std::string& rest = o.second;
        size_t at = 0;
        while (at <= rest.size()) {
          size_t plus = rest.find('+', at);
          const std::string mod = rest.substr(at, plus == std::string::npos ? std::string::npos
                                                                           : plus - at);
          if (mod == "ctrl")
            event.modifiers |= EVENTFLAG_CONTROL_DOWN;
          else if (mod == "shift")
            event.modifiers |= EVENTFLAG_SHIFT_DOWN;
          else if (mod == "alt")
            event.modifiers |= EVENTFLAG_ALT_DOWN;
          else if (mod == "keypad")
            event.modifiers |= EVENTFLAG_IS_KEY_PAD;
          else if (mod != "none")
            return CommandError(*line, "option");
          if (plus == std::string::npos) break;
          at = plus + 1;
        }
      } else {
        return CommandError(*line, "option");
      }
    }
    if (event.type == KEYEVENT_CHAR) event.character = static_cast<wchar_t>(event.windows_key_code);
    SendKey(event, taken);
  } else if (verb == "browse") {
    if (words.size() < 2 || !ParseOptions(words, 2, &options))
      return CommandError(*line, "usage");
    BrowseOrder order;
    order.url = Utf8ToWide(words[1]);
    for (const auto& o : options) {
      long long v;
      std::string text;
      if (o.first == "frame" && (o.second == "main" || o.second == "sub")) {
        order.main = o.second == "main";
      } else if (o.first == "method" && !o.second.empty()) {
        order.method = Utf8ToWide(o.second);
      } else if (o.first == "transition" && ParseTransition(o.second, &order.transition)) {
      } else if (o.first == "redirect" && ParseInt(o.second, 0, &v) && v <= 1) {
        order.redirect = static_cast<int>(v);
      } else if (o.first == "current") {
        order.has_current = true;
        order.current = Utf8ToWide(o.second);
      } else if (o.first == "input" && ParseInt(o.second, 0, &v) && v <= 1) {
        order.input = v == 1;
      } else if (o.first == "referrer" && PercentDecode(o.second, &text)) {
        order.referrer = Utf8ToWide(text);
      } else if (o.first == "policy" && ParseInt(o.second, 0, &v) &&
                 v <= REFERRER_POLICY_ORIGIN_WHEN_CROSS_ORIGIN) {
        order.policy = static_cast<cef_referrer_policy_t>(v);
      } else {
        return CommandError(*line, "option");
      }
    }
    RunBrowse(order);
  } else if (verb == "open-url-from-tab") {
    if (words.size() < 2 || !ParseOptions(words, 2, &options))
      return CommandError(*line, "usage");
    cef_window_open_disposition_t disposition = WOD_NEW_BACKGROUND_TAB;
    int gesture = 1;
    for (const auto& o : options) {
      long long v;
      bool known = false;
      if (o.first == "disposition") {
        for (const auto& d : kDispositionWords) {
          if (o.second == d.name) {
            disposition = d.value;
            known = true;
          }
        }
      } else if (o.first == "gesture" && ParseInt(o.second, 0, &v) && v <= 1) {
        gesture = static_cast<int>(v);
        known = true;
      }
      if (!known) return CommandError(*line, "option");
    }
    OnUiThread("open-url-from-tab-skipped", [&] {
      RunOpenUrlFromTabNow(Utf8ToWide(words[1]), disposition, gesture);
    });
  } else if (verb == "load-start") {
    if (words.size() < 2 || !ParseOptions(words, 2, &options))
      return CommandError(*line, "usage");
    bool main = true;
    std::wstring shown;
    for (const auto& o : options) {
      if (o.first == "frame" && (o.second == "main" || o.second == "sub"))
        main = o.second == "main";
      else if (o.first == "shown")
        shown = Utf8ToWide(o.second);
      else
        return CommandError(*line, "option");
    }
    OnUiThread("load-start-skipped", [&] { RunLoadStartNow(Utf8ToWide(words[1]), main, shown); });
  } else if (verb == "before-unload") {
    if (words.size() != 2) return CommandError(*line, "usage");
    OnUiThread("before-unload-skipped", [&] { RunBeforeUnloadNow(Utf8ToWide(words[1])); });
  } else if (verb == "focus") {
    auto chain = std::make_shared<FrameChain>();
    if (words.size() == 2 && words[1] == "main") {
      SetFocusedFrame(nullptr);
    } else {
      if (words.size() < 2 || !ParseOptions(words, 1, &options))
        return CommandError(*line, "usage");
      for (const auto& o : options)
        if (o.first != "frame" || !ParseFrameOption(o, chain.get()))
          return CommandError(*line, "option");
      SetFocusedFrame(chain);
    }
  } else if (verb == "jsdialog") {
    if (words.size() < 2 || !ParseOptions(words, 2, &options))
      return CommandError(*line, "usage");
    cef_jsdialog_type_t type = JSDIALOGTYPE_ALERT;
    for (const auto& o : options) {
      if (o.first == "type" && o.second == "alert") type = JSDIALOGTYPE_ALERT;
      else if (o.first == "type" && o.second == "confirm") type = JSDIALOGTYPE_CONFIRM;
      else if (o.first == "type" && o.second == "prompt") type = JSDIALOGTYPE_PROMPT;
      else return CommandError(*line, "option");
    }
    const std::wstring origin = words[1] == "-" ? std::wstring() : Utf8ToWide(words[1]);
    OnUiThread("jsdialog-skipped", [&] { RunJsDialogNow(origin, type); });
  } else if (verb == "terminate") {
    const char* const kStatus[] = {"abnormal", "killed", "crashed"};
    int status = -1;
    for (int i = 0; i < 3; ++i)
      if (words.size() == 2 && words[1] == kStatus[i]) status = i;
    if (status < 0) return CommandError(*line, "usage");
    OnUiThread("terminate-skipped",
               [&] { RunTerminateNow(static_cast<cef_termination_status_t>(status)); });
  } else if (!RunHandlerCommand(*line, words)) {
    CommandError(*line, "unknown");
  }
}

void PollCommands(void* p) {
  std::unique_ptr<std::wstring> path(static_cast<std::wstring*>(p));
  g_poller_thread = GetCurrentThreadId();
  unsigned long long offset = 0;
  std::string pending;
  while (WaitForSingleObject(Engine().stop, 20) == WAIT_TIMEOUT) {
    AcquireSRWLockExclusive(&g_command_file_lock);
    HANDLE f = CreateFileW(path->c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
      ReleaseSRWLockExclusive(&g_command_file_lock);
      continue;
    }
    LARGE_INTEGER size;
    if (GetFileSizeEx(f, &size)) {
      unsigned long long now = static_cast<unsigned long long>(size.QuadPart);
      if (now < offset) {
        offset = 0;
        pending.clear();
      }
      LARGE_INTEGER at;
      at.QuadPart = static_cast<LONGLONG>(offset);
      if (now > offset && SetFilePointerEx(f, at, nullptr, FILE_BEGIN)) {
        std::string data(static_cast<size_t>(now - offset), '\0');
        DWORD n = 0;
        if (ReadFile(f, &data[0], static_cast<DWORD>(data.size()), &n, nullptr)) {
          offset += n;
          pending.append(data, 0, n);
        }
      }
    }
    CloseHandle(f);
    ReleaseSRWLockExclusive(&g_command_file_lock);
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (SplitWords(line).empty() || SplitWords(line)[0][0] == '#') continue;
      Log("command").Utf8("line", line);
      if (!StartEngineThread(&RunCommand, new std::string(line)))
        CommandError(line, "thread");
    }
  }
}

}  // namespace

void StartCommandPoller() {
  std::wstring path = EnvString(L"TESTCEF_COMMANDS");
  if (path.empty()) return;
  Log("commands").Str("path", path);
  StartEngineThread(&PollCommands, new std::wstring(path));
}
