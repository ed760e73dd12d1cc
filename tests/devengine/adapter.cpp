// The development engine's adapter. The viewer is built for the engine API of
// branch 2623; the engine runtime on these machines is of branch 2454, whose
// C API differs in what the viewer touches only here:
//  - cef_format_url_for_security_display does not exist yet;
//  - cef_browser_settings_t has one more member, `java`, after caret_browsing;
//  - cef_settings_t lacks persist_user_preferences, which 2623 puts after
//    persist_session_cookies: on x86_64 it falls into the padding before
//    user_agent, so the record reads the same to 2454 (and the viewer leaves
//    it 0 anyway);
//  - cef_request_t lacks the three referrer slots that 2623 puts after
//    set_method, so every later slot sits three places earlier: a viewer
//    built for 2623 would call get_flags for get_header_map. The adapter
//    registers the viewer's scheme handler factories itself and hands the
//    viewer, for every scheme request, a request record laid out as in 2623
//    whose slots forward to those of the 2454 record;
//  - cef_request_handler_t lacks get_resource_response_filter and
//    on_resource_load_complete, which 2623 puts after on_resource_response,
//    so every later slot sits two places earlier: 2454 would call the
//    viewer's on_resource_load_complete slot for get_auth_credentials and
//    never reach on_render_process_terminated. The adapter hands 2454, for
//    each browser the viewer creates, a client in front of the viewer's
//    whose request handler is laid out for 2454 and forwards to the
//    viewer's, with each request wrapped as for scheme requests.
// The context menu, drag and download handlers and the records they are
// given (params, menu model, drag data, download item and its two
// callbacks), the display handler (page title, the page's own full screen),
// the keyboard handler with its key event, the load handler, the client's
// slots that hand them out, the browser host (zoom level) and the frame
// (execute_java_script) have the same members in the same order in both
// branches, compared record by record: they pass through as they are.
// Every other export is forwarded unchanged to the real library (see the
// .def file, generated from the viewer's list of required exports).
//
// DEV_ENGINE_REQUEST_LOG, when it names a file (a Windows path), makes the
// adapter append one line to it for every call between the engine and the
// viewer's scheme handlers: each handler's url and Range header, what
// process_request, get_response_headers and each read_response answered,
// every cont and cancel of the callbacks the engine handed over, the
// engine's cancel, and the release of the handler; and for every call of
// the viewer's download handler, with the download's number (h0). Lines
// read
//   <ms> t<thread> h<handler> <event> key=value...
// Handlers are numbered from 1 in each process: one file to a viewer. Tests
// set it; without it the adapter only forwards, and logs nothing.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/log_file.h"
#include "engine/cef_capi.h"

namespace {

// The 2454 record: the 2623 one with `java` after caret_browsing.
struct BrowserSettings2454 {
  size_t size;
  int windowless_frame_rate;
  cef_string_t standard_font_family;
  cef_string_t fixed_font_family;
  cef_string_t serif_font_family;
  cef_string_t sans_serif_font_family;
  cef_string_t cursive_font_family;
  cef_string_t fantasy_font_family;
  int default_font_size;
  int default_fixed_font_size;
  int minimum_font_size;
  int minimum_logical_font_size;
  cef_string_t default_encoding;
  cef_state_t remote_fonts;
  cef_state_t javascript;
  cef_state_t javascript_open_windows;
  cef_state_t javascript_close_windows;
  cef_state_t javascript_access_clipboard;
  cef_state_t javascript_dom_paste;
  cef_state_t caret_browsing;
  cef_state_t java;
  cef_state_t plugins;
  cef_state_t universal_access_from_file_urls;
  cef_state_t file_access_from_file_urls;
  cef_state_t web_security;
  cef_state_t image_loading;
  cef_state_t image_shrink_standalone_to_fit;
  cef_state_t text_area_resize;
  cef_state_t tab_to_links;
  cef_state_t local_storage;
  cef_state_t databases;
  cef_state_t application_cache;
  cef_state_t webgl;
  cef_color_t background_color;
  cef_string_t accept_language_list;
};
#if defined(_WIN64)
static_assert(sizeof(BrowserSettings2454) == 312, "2454 browser settings");
#endif

BrowserSettings2454 Translate(const cef_browser_settings_t* s) {
  BrowserSettings2454 out;
  std::memset(&out, 0, sizeof(out));
  if (s == nullptr) {
    out.size = sizeof(out);
    return out;
  }
  // Everything up to caret_browsing lies at the same offsets.
  std::memcpy(&out, s, offsetof(cef_browser_settings_t, plugins));
  out.size = sizeof(out);
  out.java = STATE_DEFAULT;
  std::memcpy(&out.plugins, &s->plugins,
              sizeof(cef_browser_settings_t) - offsetof(cef_browser_settings_t, plugins));
  return out;
}

// ---- The request log ---------------------------------------------------

template <typename F>
F RealExport(const char* name);

// The log file, opened at the first line: sub-processes, which serve no
// requests, never create it. INVALID_HANDLE_VALUE when no log is asked for.
HANDLE RequestLogFile() {
  static HANDLE file = OpenLogFileNamedBy(L"DEV_ENGINE_REQUEST_LOG");
  return file;
}

bool RequestLogOn() { return RequestLogFile() != INVALID_HANDLE_VALUE; }

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void RequestLog(long handler, const char* format, ...) {
  HANDLE file = RequestLogFile();
  if (file == INVALID_HANDLE_VALUE) return;
  char line[2048];
  int n = std::snprintf(line, sizeof(line), "%.3f t%lu h%ld ", NowMs(), GetCurrentThreadId(),
                        handler);
  va_list args;
  va_start(args, format);
  const int m = std::vsnprintf(line + n, sizeof(line) - n - 1, format, args);
  va_end(args);
  n = m < 0 ? n : std::min<int>(n + m, sizeof(line) - 2);
  line[n++] = '\n';
  // One write per line, appended: lines of several threads do not mix.
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(n), &written, nullptr);
}

std::string Utf8(const cef_string_t* s) {
  if (s == nullptr || s->str == nullptr) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(s->str),
                                    static_cast<int>(s->length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(s->str),
                        static_cast<int>(s->length), &out[0], n, nullptr, nullptr);
  return out;
}

// ---- Requests: the 2454 record, and a 2623 one in front of it ------------

struct Request2454 {
  cef_base_t base;
  int(CEF_CALLBACK* is_read_only)(Request2454* self);
  cef_string_userfree_t(CEF_CALLBACK* get_url)(Request2454* self);
  void(CEF_CALLBACK* set_url)(Request2454* self, const cef_string_t* url);
  cef_string_userfree_t(CEF_CALLBACK* get_method)(Request2454* self);
  void(CEF_CALLBACK* set_method)(Request2454* self, const cef_string_t* method);
  void*(CEF_CALLBACK* get_post_data)(Request2454* self);
  void(CEF_CALLBACK* set_post_data)(Request2454* self, void* post_data);
  void(CEF_CALLBACK* get_header_map)(Request2454* self, cef_string_multimap_t map);
  void(CEF_CALLBACK* set_header_map)(Request2454* self, cef_string_multimap_t map);
  void(CEF_CALLBACK* set)(Request2454* self, const cef_string_t* url, const cef_string_t* method,
                          void* post_data, cef_string_multimap_t map);
  int(CEF_CALLBACK* get_flags)(Request2454* self);
  void(CEF_CALLBACK* set_flags)(Request2454* self, int flags);
  cef_string_userfree_t(CEF_CALLBACK* get_first_party_for_cookies)(Request2454* self);
  void(CEF_CALLBACK* set_first_party_for_cookies)(Request2454* self, const cef_string_t* url);
  int(CEF_CALLBACK* get_resource_type)(Request2454* self);
  int(CEF_CALLBACK* get_transition_type)(Request2454* self);
  uint64_t(CEF_CALLBACK* get_identifier)(Request2454* self);
};
#if defined(_WIN64)
static_assert(offsetof(Request2454, get_header_map) == 32 + 7 * 8, "2454 request layout");
#endif

// The 2623 record the viewer gets; our declaration keeps most slots as
// placeholders, so each is filled with a function of the 2623 signature.
struct Request2623 {
  cef_request_t record;  // first: the viewer's pointer is the object's
  Request2454* real;
  std::atomic<long> refs{1};
};

Request2623* Of(cef_request_t* self) { return reinterpret_cast<Request2623*>(self); }
Request2454* RealOf(cef_request_t* self) { return Of(self)->real; }

template <typename Slot, typename Fn>
void Fill(Slot& slot, Fn fn) {
  slot = reinterpret_cast<Slot>(reinterpret_cast<void*>(fn));
}

void CEF_CALLBACK RequestAddRef(cef_base_t* self) {
  Of(reinterpret_cast<cef_request_t*>(self))->refs.fetch_add(1);
}
int CEF_CALLBACK RequestRelease(cef_base_t* self) {
  Request2623* r = Of(reinterpret_cast<cef_request_t*>(self));
  if (r->refs.fetch_sub(1) != 1) return 0;
  r->real->base.release(&r->real->base);
  delete r;
  return 1;
}
int CEF_CALLBACK RequestHasOneRef(cef_base_t* self) {
  return Of(reinterpret_cast<cef_request_t*>(self))->refs.load() == 1 ? 1 : 0;
}

int CEF_CALLBACK IsReadOnly(cef_request_t* self) { return RealOf(self)->is_read_only(RealOf(self)); }
cef_string_userfree_t CEF_CALLBACK GetUrl(cef_request_t* self) {
  return RealOf(self)->get_url(RealOf(self));
}
void CEF_CALLBACK SetUrl(cef_request_t* self, const cef_string_t* url) {
  RealOf(self)->set_url(RealOf(self), url);
}
cef_string_userfree_t CEF_CALLBACK GetMethod(cef_request_t* self) {
  return RealOf(self)->get_method(RealOf(self));
}
void CEF_CALLBACK SetMethod(cef_request_t* self, const cef_string_t* method) {
  RealOf(self)->set_method(RealOf(self), method);
}
// The referrer slots 2454 does not have. Its request carries the referrer
// as the Referer header, which 2623 keeps apart; a page that hides its
// address sends no header, as it shows no referrer in 2623 (where the
// policy says so too: 2454 cannot tell, so the policy reads as the
// default).
void CEF_CALLBACK SetReferrer(cef_request_t*, const cef_string_t*, int) {}
cef_string_userfree_t CEF_CALLBACK GetReferrerUrl(cef_request_t* self);
int CEF_CALLBACK GetReferrerPolicy(cef_request_t*) { return REFERRER_POLICY_DEFAULT; }
void* CEF_CALLBACK GetPostData(cef_request_t* self) {
  return RealOf(self)->get_post_data(RealOf(self));
}
void CEF_CALLBACK SetPostData(cef_request_t* self, void* post_data) {
  RealOf(self)->set_post_data(RealOf(self), post_data);
}
void CEF_CALLBACK GetHeaderMap(cef_request_t* self, cef_string_multimap_t map) {
  RealOf(self)->get_header_map(RealOf(self), map);
}
void CEF_CALLBACK SetHeaderMap(cef_request_t* self, cef_string_multimap_t map) {
  RealOf(self)->set_header_map(RealOf(self), map);
}
void CEF_CALLBACK Set(cef_request_t* self, const cef_string_t* url, const cef_string_t* method,
                      void* post_data, cef_string_multimap_t map) {
  RealOf(self)->set(RealOf(self), url, method, post_data, map);
}
int CEF_CALLBACK GetFlags(cef_request_t* self) { return RealOf(self)->get_flags(RealOf(self)); }
void CEF_CALLBACK SetFlags(cef_request_t* self, int flags) {
  RealOf(self)->set_flags(RealOf(self), flags);
}
cef_string_userfree_t CEF_CALLBACK GetFirstParty(cef_request_t* self) {
  return RealOf(self)->get_first_party_for_cookies(RealOf(self));
}
void CEF_CALLBACK SetFirstParty(cef_request_t* self, const cef_string_t* url) {
  RealOf(self)->set_first_party_for_cookies(RealOf(self), url);
}
int CEF_CALLBACK GetResourceType(cef_request_t* self) {
  return RealOf(self)->get_resource_type(RealOf(self));
}
int CEF_CALLBACK GetTransitionType(cef_request_t* self) {
  return RealOf(self)->get_transition_type(RealOf(self));
}
uint64_t CEF_CALLBACK GetIdentifier(cef_request_t* self) {
  return RealOf(self)->get_identifier(RealOf(self));
}

// A 2623 record for a 2454 one; takes over the reference that came with it.
cef_request_t* Wrap(cef_request_t* real) {
  if (real == nullptr) return nullptr;
  auto* r = new Request2623();
  std::memset(&r->record, 0, sizeof(r->record));
  r->real = reinterpret_cast<Request2454*>(real);
  cef_request_t& q = r->record;
  q.base.size = sizeof(cef_request_t);
  q.base.add_ref = &RequestAddRef;
  q.base.release = &RequestRelease;
  q.base.has_one_ref = &RequestHasOneRef;
  q.is_read_only = &IsReadOnly;
  q.get_url = &GetUrl;
  Fill(q.set_url, &SetUrl);
  Fill(q.get_method, &GetMethod);
  Fill(q.set_method, &SetMethod);
  Fill(q.set_referrer, &SetReferrer);
  Fill(q.get_referrer_url, &GetReferrerUrl);
  Fill(q.get_referrer_policy, &GetReferrerPolicy);
  Fill(q.get_post_data, &GetPostData);
  Fill(q.set_post_data, &SetPostData);
  q.get_header_map = &GetHeaderMap;
  Fill(q.set_header_map, &SetHeaderMap);
  Fill(q.set, &Set);
  Fill(q.get_flags, &GetFlags);
  Fill(q.set_flags, &SetFlags);
  Fill(q.get_first_party_for_cookies, &GetFirstParty);
  Fill(q.set_first_party_for_cookies, &SetFirstParty);
  Fill(q.get_resource_type, &GetResourceType);
  Fill(q.get_transition_type, &GetTransitionType);
  Fill(q.get_identifier, &GetIdentifier);
  return &q;
}

// ---- The viewer's handlers and factories, behind ours ----------------------

// A reference-counted record of ours in front of one of the viewer's.
template <typename Struct>
struct Front {
  Struct record;  // first
  Struct* inner;  // the viewer's, with our reference
  std::atomic<long> refs{1};
  long id = 0;                 // a handler's number in the request log; 0: not logged
  std::atomic<long> reads{0};  // read_response calls so far

  static Front* Of(Struct* self) { return reinterpret_cast<Front*>(self); }
  static void CEF_CALLBACK AddRef(cef_base_t* self) {
    Of(reinterpret_cast<Struct*>(self))->refs.fetch_add(1);
  }
  static int CEF_CALLBACK Release(cef_base_t* self) {
    Front* f = Of(reinterpret_cast<Struct*>(self));
    if (f->refs.fetch_sub(1) != 1) return 0;
    const int deleted = f->inner->base.release(&f->inner->base);
    if (f->id != 0) RequestLog(f->id, "release reads=%ld deleted=%d", f->reads.load(), deleted);
    delete f;
    return 1;
  }
  static int CEF_CALLBACK HasOneRef(cef_base_t* self) {
    return Of(reinterpret_cast<Struct*>(self))->refs.load() == 1 ? 1 : 0;
  }
  static Front* Make(Struct* inner) {
    auto* f = new Front();
    std::memset(&f->record, 0, sizeof(f->record));
    f->inner = inner;
    f->record.base.size = sizeof(Struct);
    f->record.base.add_ref = &AddRef;
    f->record.base.release = &Release;
    f->record.base.has_one_ref = &HasOneRef;
    return f;
  }
};

using HandlerFront = Front<cef_resource_handler_t>;
using FactoryFront = Front<cef_scheme_handler_factory_t>;

cef_resource_handler_t* InnerOf(cef_resource_handler_t* self) {
  return HandlerFront::Of(self)->inner;
}

// A callback of the engine's in front of which the log sees every cont and
// cancel the viewer makes; stage names the call that handed it over.
struct TracedCallback {
  cef_callback_t record;  // first
  cef_callback_t* inner;  // the engine's, with our reference
  std::atomic<long> refs{1};
  long handler;
  char stage[24];

  static TracedCallback* Of(cef_callback_t* self) {
    return reinterpret_cast<TracedCallback*>(self);
  }
  static void CEF_CALLBACK AddRef(cef_base_t* self) {
    Of(reinterpret_cast<cef_callback_t*>(self))->refs.fetch_add(1);
  }
  static int CEF_CALLBACK Release(cef_base_t* self) {
    TracedCallback* c = Of(reinterpret_cast<cef_callback_t*>(self));
    if (c->refs.fetch_sub(1) != 1) return 0;
    c->inner->base.release(&c->inner->base);
    delete c;
    return 1;
  }
  static int CEF_CALLBACK HasOneRef(cef_base_t* self) {
    return Of(reinterpret_cast<cef_callback_t*>(self))->refs.load() == 1 ? 1 : 0;
  }
  static void CEF_CALLBACK Cont(cef_callback_t* self) {
    TracedCallback* c = Of(self);
    RequestLog(c->handler, "cont of=%s", c->stage);
    c->inner->cont(c->inner);
    RequestLog(c->handler, "cont-returned of=%s", c->stage);
  }
  static void CEF_CALLBACK Cancel(cef_callback_t* self) {
    TracedCallback* c = Of(self);
    RequestLog(c->handler, "callback-cancel of=%s", c->stage);
    c->inner->cancel(c->inner);
  }
  // Takes over the reference that came with inner.
  static cef_callback_t* Wrap(cef_callback_t* inner, long handler, const char* stage) {
    if (inner == nullptr) return nullptr;
    auto* c = new TracedCallback();
    std::memset(&c->record, 0, sizeof(c->record));
    c->inner = inner;
    c->handler = handler;
    std::snprintf(c->stage, sizeof(c->stage), "%s", stage);
    c->record.base.size = sizeof(cef_callback_t);
    c->record.base.add_ref = &AddRef;
    c->record.base.release = &Release;
    c->record.base.has_one_ref = &HasOneRef;
    c->record.cont = &Cont;
    c->record.cancel = &Cancel;
    return &c->record;
  }
};

// The values of a request's headers of one name (ASCII, any case), joined by
// ","; empty for none, "?" when the engine's map functions are missing.
std::string HeaderOf(cef_request_t* request, const char* name);

// The Range headers of a request, joined by ",", or "-" for none.
std::string RangeOf(cef_request_t* request) {
  const std::string ranges = HeaderOf(request, "range");
  return ranges.empty() ? "-" : ranges;
}

std::string HeaderOf(cef_request_t* request, const char* name) {
  using Alloc = cef_string_multimap_t (*)();
  using Size = int (*)(cef_string_multimap_t);
  using Item = int (*)(cef_string_multimap_t, int, cef_string_t*);
  using Free = void (*)(cef_string_multimap_t);
  using Clear = void (*)(cef_string_t*);
  static const Alloc alloc = RealExport<Alloc>("cef_string_multimap_alloc");
  static const Size size = RealExport<Size>("cef_string_multimap_size");
  static const Item key = RealExport<Item>("cef_string_multimap_key");
  static const Item value = RealExport<Item>("cef_string_multimap_value");
  static const Free free_map = RealExport<Free>("cef_string_multimap_free");
  static const Clear clear = RealExport<Clear>("cef_string_utf16_clear");
  std::string values;
  if (request == nullptr || alloc == nullptr || size == nullptr || key == nullptr ||
      value == nullptr || free_map == nullptr || clear == nullptr)
    return "?";
  cef_string_multimap_t map = alloc();
  request->get_header_map(request, map);
  for (int i = 0, n = size(map); i < n; ++i) {
    cef_string_t k = {nullptr, 0, nullptr};
    cef_string_t v = {nullptr, 0, nullptr};
    key(map, i, &k);
    value(map, i, &v);
    if (_stricmp(Utf8(&k).c_str(), name) == 0) values += (values.empty() ? "" : ",") + Utf8(&v);
    clear(&k);
    clear(&v);
  }
  free_map(map);
  return values;
}

// An engine string of UTF-8 text, to be freed by the receiver.
cef_string_userfree_t NewEngineString(const std::string& text) {
  using Alloc = cef_string_userfree_t (*)();
  using Set = int (*)(const char*, size_t, cef_string_t*);
  static const Alloc alloc = RealExport<Alloc>("cef_string_userfree_utf16_alloc");
  static const Set set = RealExport<Set>("cef_string_utf8_to_utf16");
  if (text.empty() || alloc == nullptr || set == nullptr) return nullptr;
  cef_string_userfree_t s = alloc();
  if (s != nullptr) set(text.data(), text.size(), s);
  return s;
}

cef_string_userfree_t CEF_CALLBACK GetReferrerUrl(cef_request_t* self) {
  const std::string referrer = HeaderOf(self, "referer");
  return referrer == "?" ? nullptr : NewEngineString(referrer);
}

std::string UrlOf(cef_request_t* request) {
  using FreeString = void (*)(cef_string_userfree_t);
  static const FreeString free_string =
      RealExport<FreeString>("cef_string_userfree_utf16_free");
  if (request == nullptr) return std::string();
  cef_string_userfree_t url = request->get_url(request);
  std::string text = Utf8(url);
  if (url != nullptr && free_string != nullptr) free_string(url);
  return text;
}

int CEF_CALLBACK ProcessRequest(cef_resource_handler_t* self, cef_request_t* request,
                                cef_callback_t* callback) {
  HandlerFront* f = HandlerFront::Of(self);
  cef_resource_handler_t* h = f->inner;
  cef_request_t* wrapped = Wrap(request);
  if (f->id == 0) return h->process_request(h, wrapped, callback);
  RequestLog(f->id, "process_request url=%s range=%s", UrlOf(wrapped).c_str(),
             RangeOf(wrapped).c_str());
  const int rv = h->process_request(h, wrapped, TracedCallback::Wrap(callback, f->id, "process"));
  RequestLog(f->id, "process_request-returned rv=%d", rv);
  return rv;
}
void CEF_CALLBACK GetResponseHeaders(cef_resource_handler_t* self, cef_response_t* response,
                                     int64* length, cef_string_t* redirect) {
  HandlerFront* f = HandlerFront::Of(self);
  cef_resource_handler_t* h = f->inner;
  if (f->id == 0) return h->get_response_headers(h, response, length, redirect);
  // The viewer releases the response it gets; the log still reads it.
  if (response != nullptr) response->base.add_ref(&response->base);
  h->get_response_headers(h, response, length, redirect);
  const int status = response != nullptr ? response->get_status(response) : -1;
  if (response != nullptr) response->base.release(&response->base);
  RequestLog(f->id, "get_response_headers status=%d length=%lld redirect=%d", status,
             length != nullptr ? static_cast<long long>(*length) : -2LL,
             redirect != nullptr && redirect->length > 0 ? 1 : 0);
}
int CEF_CALLBACK ReadResponse(cef_resource_handler_t* self, void* data, int count, int* read,
                              cef_callback_t* callback) {
  HandlerFront* f = HandlerFront::Of(self);
  cef_resource_handler_t* h = f->inner;
  if (f->id == 0) return h->read_response(h, data, count, read, callback);
  const long n = ++f->reads;
  char stage[24];
  std::snprintf(stage, sizeof(stage), "read%ld", n);
  RequestLog(f->id, "read_response n=%ld to_read=%d", n, count);
  const int rv = h->read_response(h, data, count, read, TracedCallback::Wrap(callback, f->id, stage));
  RequestLog(f->id, "read_response-returned n=%ld rv=%d bytes_read=%d", n, rv,
             read != nullptr ? *read : -1);
  return rv;
}
int CEF_CALLBACK CanGetCookie(cef_resource_handler_t* self, const struct _cef_cookie_t* cookie) {
  cef_resource_handler_t* h = InnerOf(self);
  return h->can_get_cookie(h, cookie);
}
int CEF_CALLBACK CanSetCookie(cef_resource_handler_t* self, const struct _cef_cookie_t* cookie) {
  cef_resource_handler_t* h = InnerOf(self);
  return h->can_set_cookie(h, cookie);
}
void CEF_CALLBACK Cancel(cef_resource_handler_t* self) {
  HandlerFront* f = HandlerFront::Of(self);
  if (f->id != 0) RequestLog(f->id, "cancel reads=%ld", f->reads.load());
  f->inner->cancel(f->inner);
}

cef_resource_handler_t* CEF_CALLBACK Create(cef_scheme_handler_factory_t* self,
                                            cef_browser_t* browser, cef_frame_t* frame,
                                            const cef_string_t* scheme, cef_request_t* request) {
  static std::atomic<long> handlers{0};
  cef_scheme_handler_factory_t* f = FactoryFront::Of(self)->inner;
  cef_resource_handler_t* handler = f->create(f, browser, frame, scheme, Wrap(request));
  if (handler == nullptr) return nullptr;
  HandlerFront* front = HandlerFront::Make(handler);
  if (RequestLogOn()) {
    front->id = ++handlers;
    RequestLog(front->id, "create");
  }
  cef_resource_handler_t& h = front->record;
  h.process_request = &ProcessRequest;
  h.get_response_headers = &GetResponseHeaders;
  h.read_response = &ReadResponse;
  h.can_get_cookie = &CanGetCookie;
  h.can_set_cookie = &CanSetCookie;
  h.cancel = &Cancel;
  return &h;
}

// ---- The viewer's client and request handler, behind 2454 ones ----------

// The 2454 request handler: the 2623 one without get_resource_response_filter
// and on_resource_load_complete.
struct RequestHandler2454 {
  cef_base_t base;
  int(CEF_CALLBACK* on_before_browse)(RequestHandler2454* self, cef_browser_t* browser,
                                      cef_frame_t* frame, cef_request_t* request,
                                      int is_redirect);
  int(CEF_CALLBACK* on_open_urlfrom_tab)(RequestHandler2454* self, cef_browser_t* browser,
                                         cef_frame_t* frame, const cef_string_t* target_url,
                                         cef_window_open_disposition_t disposition,
                                         int user_gesture);
  cef_unused_slot_t on_before_resource_load;
  cef_unused_slot_t get_resource_handler;
  cef_unused_slot_t on_resource_redirect;
  cef_unused_slot_t on_resource_response;
  cef_unused_slot_t get_auth_credentials;
  cef_unused_slot_t on_quota_request;
  cef_unused_slot_t on_protocol_execution;
  cef_unused_slot_t on_certificate_error;
  cef_unused_slot_t on_plugin_crashed;
  cef_unused_slot_t on_render_view_ready;
  void(CEF_CALLBACK* on_render_process_terminated)(RequestHandler2454* self,
                                                   cef_browser_t* browser,
                                                   cef_termination_status_t status);
};
#if defined(_WIN64)
static_assert(offsetof(RequestHandler2454, on_render_process_terminated) == 32 + 12 * 8,
              "2454 request handler layout");
#endif

// 2623 has two slots more before the last one.
static_assert(offsetof(cef_request_handler_t, on_render_process_terminated) ==
                  offsetof(RequestHandler2454, on_render_process_terminated) +
                      2 * sizeof(void*),
              "two slots fewer before the last");

struct RequestHandlerFront {
  RequestHandler2454 record;  // first
  cef_request_handler_t* inner;  // the viewer's, with our reference
  std::atomic<long> refs{1};

  static RequestHandlerFront* Of(RequestHandler2454* self) {
    return reinterpret_cast<RequestHandlerFront*>(self);
  }
};

cef_request_handler_t* InnerOf(RequestHandler2454* self) {
  return RequestHandlerFront::Of(self)->inner;
}

void CEF_CALLBACK HandlerAddRef(cef_base_t* self) {
  RequestHandlerFront::Of(reinterpret_cast<RequestHandler2454*>(self))->refs.fetch_add(1);
}
int CEF_CALLBACK HandlerRelease(cef_base_t* self) {
  RequestHandlerFront* f = RequestHandlerFront::Of(reinterpret_cast<RequestHandler2454*>(self));
  if (f->refs.fetch_sub(1) != 1) return 0;
  f->inner->base.release(&f->inner->base);
  delete f;
  return 1;
}
int CEF_CALLBACK HandlerHasOneRef(cef_base_t* self) {
  return RequestHandlerFront::Of(reinterpret_cast<RequestHandler2454*>(self))->refs.load() == 1;
}

// A frame as the log names it: main or sub, and its address.
std::string FrameFields(cef_frame_t* frame) {
  using FreeString = void (*)(cef_string_userfree_t);
  static const FreeString free_string =
      RealExport<FreeString>("cef_string_userfree_utf16_free");
  if (frame == nullptr) return "frame=none";
  cef_string_userfree_t url = frame->get_url(frame);
  std::string text = Utf8(url);
  if (url != nullptr && free_string != nullptr) free_string(url);
  return std::string(frame->is_main(frame) ? "frame=main" : "frame=sub") + " frame_id=" +
         std::to_string(static_cast<long long>(frame->get_identifier(frame))) +
         " frame_url=" + text;
}

int CEF_CALLBACK OnBeforeBrowse(RequestHandler2454* self, cef_browser_t* browser,
                                cef_frame_t* frame, cef_request_t* request, int is_redirect) {
  cef_request_handler_t* h = InnerOf(self);
  cef_request_t* wrapped = Wrap(request);
  if (RequestLogOn()) {
    // What the engine tells of who asked: the frame (always the main one
    // for a navigation of the top), how, and the referrer.
    RequestLog(0, "on_before_browse %s url=%s transition=0x%x redirect=%d referrer=%s",
               FrameFields(frame).c_str(), UrlOf(wrapped).c_str(),
               static_cast<unsigned>(wrapped->get_transition_type(wrapped)), is_redirect,
               HeaderOf(wrapped, "referer").c_str());
  }
  const int rv = h->on_before_browse(h, browser, frame, wrapped, is_redirect);
  if (RequestLogOn()) RequestLog(0, "on_before_browse-returned rv=%d", rv);
  return rv;
}
int CEF_CALLBACK OnOpenUrlFromTab(RequestHandler2454* self, cef_browser_t* browser,
                                  cef_frame_t* frame, const cef_string_t* url,
                                  cef_window_open_disposition_t disposition, int gesture) {
  cef_request_handler_t* h = InnerOf(self);
  if (RequestLogOn())
    RequestLog(0, "on_open_urlfrom_tab %s url=%s disposition=%d gesture=%d",
               FrameFields(frame).c_str(), Utf8(url).c_str(), disposition, gesture);
  return h->on_open_urlfrom_tab(h, browser, frame, url, disposition, gesture);
}
void CEF_CALLBACK OnRenderProcessTerminated(RequestHandler2454* self, cef_browser_t* browser,
                                            cef_termination_status_t status) {
  cef_request_handler_t* h = InnerOf(self);
  h->on_render_process_terminated(h, browser, status);
}

// A 2454 handler for the viewer's; takes over the reference that came with
// it. Only the slots the viewer fills are forwarded: one it fills later
// needs its forwarder here.
RequestHandler2454* FrontOf(cef_request_handler_t* inner) {
  if (inner == nullptr) return nullptr;
  auto* f = new RequestHandlerFront();
  std::memset(&f->record, 0, sizeof(f->record));
  f->inner = inner;
  RequestHandler2454& r = f->record;
  r.base.size = sizeof(RequestHandler2454);
  r.base.add_ref = &HandlerAddRef;
  r.base.release = &HandlerRelease;
  r.base.has_one_ref = &HandlerHasOneRef;
  if (inner->on_before_browse != nullptr) r.on_before_browse = &OnBeforeBrowse;
  if (inner->on_open_urlfrom_tab != nullptr) r.on_open_urlfrom_tab = &OnOpenUrlFromTab;
  if (inner->on_render_process_terminated != nullptr)
    r.on_render_process_terminated = &OnRenderProcessTerminated;
  return &r;
}

// The client: every slot but the request handler's is the viewer's as it
// stands, since the handlers it gives are laid out alike in both branches.
using ClientFront = Front<cef_client_t>;
using ClientGetter = void*(CEF_CALLBACK*)(cef_client_t* self);
using ClientMessageFn = int(CEF_CALLBACK*)(cef_client_t* self, cef_browser_t* browser,
                                           cef_process_id_t source, void* message);
const size_t kClientGetters =
    (offsetof(cef_client_t, on_process_message_received) - sizeof(cef_base_t)) / sizeof(void*);

ClientGetter* GettersOf(cef_client_t* client) {
  return reinterpret_cast<ClientGetter*>(reinterpret_cast<char*>(client) + sizeof(cef_base_t));
}

template <size_t I>
void* CEF_CALLBACK ForwardGetter(cef_client_t* self) {
  cef_client_t* inner = ClientFront::Of(self)->inner;
  return GettersOf(inner)[I](inner);
}

void* CEF_CALLBACK GetRequestHandler2454(cef_client_t* self) {
  cef_client_t* inner = ClientFront::Of(self)->inner;
  return FrontOf(inner->get_request_handler(inner));
}

int CEF_CALLBACK ForwardMessage(cef_client_t* self, cef_browser_t* browser,
                                cef_process_id_t source, void* message) {
  cef_client_t* inner = ClientFront::Of(self)->inner;
  auto fn = reinterpret_cast<ClientMessageFn>(inner->on_process_message_received);
  return fn(inner, browser, source, message);
}

template <size_t... I>
void FillGetters(cef_client_t* front, cef_client_t* inner, std::index_sequence<I...>) {
  const ClientGetter forwarders[] = {&ForwardGetter<I>...};
  for (size_t i = 0; i < sizeof...(I); ++i)
    if (GettersOf(inner)[i] != nullptr) GettersOf(front)[i] = forwarders[i];
}

// ---- Downloads, logged --------------------------------------------------

// With the log on, the viewer's download handler sits behind one of ours
// that logs each call the engine makes, with the download's number.
using DownloadFront = Front<cef_download_handler_t>;

unsigned DownloadIdOf(cef_download_item_t* item) {
  return item != nullptr ? item->get_id(item) : 0;
}

void CEF_CALLBACK LoggedBeforeDownload(cef_download_handler_t* self, cef_browser_t* browser,
                                       cef_download_item_t* item, const cef_string_t* name,
                                       cef_before_download_callback_t* callback) {
  cef_download_handler_t* h = DownloadFront::Of(self)->inner;
  RequestLog(0, "on_before_download id=%u", DownloadIdOf(item));
  h->on_before_download(h, browser, item, name, callback);
  RequestLog(0, "on_before_download-returned");
}

void CEF_CALLBACK LoggedDownloadUpdated(cef_download_handler_t* self, cef_browser_t* browser,
                                        cef_download_item_t* item,
                                        cef_download_item_callback_t* callback) {
  cef_download_handler_t* h = DownloadFront::Of(self)->inner;
  RequestLog(0, "on_download_updated id=%u", DownloadIdOf(item));
  h->on_download_updated(h, browser, item, callback);
  RequestLog(0, "on_download_updated-returned");
}

void* CEF_CALLBACK GetLoggedDownloadHandler(cef_client_t* self) {
  cef_client_t* inner = ClientFront::Of(self)->inner;
  cef_download_handler_t* handler = inner->get_download_handler(inner);
  if (handler == nullptr) return nullptr;
  DownloadFront* f = DownloadFront::Make(handler);
  if (handler->on_before_download != nullptr)
    f->record.on_before_download = &LoggedBeforeDownload;
  if (handler->on_download_updated != nullptr)
    f->record.on_download_updated = &LoggedDownloadUpdated;
  return &f->record;
}

// ---- Who asked, logged ---------------------------------------------------

// With the log on, the viewer's life-span, dialog and load handlers sit
// behind ones of ours that log what the engine tells of each popup, box and
// load: the frame that opened a popup and whether a gesture made it, the
// origin that asks for a box, the frame that begins to load.
using LifeSpanFront = Front<cef_life_span_handler_t>;
using JsDialogFront = Front<cef_jsdialog_handler_t>;
using LoadFront = Front<cef_load_handler_t>;

int CEF_CALLBACK LoggedBeforePopup(cef_life_span_handler_t* self, cef_browser_t* browser,
                                   cef_frame_t* frame, const cef_string_t* target_url,
                                   const cef_string_t* target_frame_name,
                                   cef_window_open_disposition_t disposition, int user_gesture,
                                   const cef_popup_features_t* features,
                                   cef_window_info_t* window_info, cef_client_t** client,
                                   cef_browser_settings_t* settings, int* no_javascript_access) {
  cef_life_span_handler_t* h = LifeSpanFront::Of(self)->inner;
  RequestLog(0, "on_before_popup %s url=%s disposition=%d gesture=%d",
             FrameFields(frame).c_str(), Utf8(target_url).c_str(), disposition, user_gesture);
  return h->on_before_popup(h, browser, frame, target_url, target_frame_name, disposition,
                            user_gesture, features, window_info, client, settings,
                            no_javascript_access);
}

int CEF_CALLBACK LoggedJsDialog(cef_jsdialog_handler_t* self, cef_browser_t* browser,
                                const cef_string_t* origin_url, const cef_string_t* accept_lang,
                                cef_jsdialog_type_t type, const cef_string_t* message,
                                const cef_string_t* prompt, cef_jsdialog_callback_t* callback,
                                int* suppress) {
  cef_jsdialog_handler_t* h = JsDialogFront::Of(self)->inner;
  const int rv = h->on_jsdialog(h, browser, origin_url, accept_lang, type, message, prompt,
                                callback, suppress);
  RequestLog(0, "on_jsdialog origin=%s type=%d rv=%d suppress=%d", Utf8(origin_url).c_str(),
             type, rv, suppress != nullptr ? *suppress : -1);
  return rv;
}

int CEF_CALLBACK LoggedBeforeUnload(cef_jsdialog_handler_t* self, cef_browser_t* browser,
                                    const cef_string_t* message, int is_reload,
                                    cef_jsdialog_callback_t* callback) {
  cef_jsdialog_handler_t* h = JsDialogFront::Of(self)->inner;
  return h->on_before_unload_dialog(h, browser, message, is_reload, callback);
}

void CEF_CALLBACK LoggedLoadStart(cef_load_handler_t* self, cef_browser_t* browser,
                                  cef_frame_t* frame) {
  cef_load_handler_t* h = LoadFront::Of(self)->inner;
  RequestLog(0, "on_load_start %s", FrameFields(frame).c_str());
  h->on_load_start(h, browser, frame);
}

void CEF_CALLBACK LoggedLoadEnd(cef_load_handler_t* self, cef_browser_t* browser,
                                cef_frame_t* frame, int status) {
  cef_load_handler_t* h = LoadFront::Of(self)->inner;
  h->on_load_end(h, browser, frame, status);
}

// The logged handler in front of what getter gives; null for none.
template <typename Handler, typename Fill>
void* LoggedHandler(Handler* inner, Fill fill) {
  if (inner == nullptr) return nullptr;
  Front<Handler>* f = Front<Handler>::Make(inner);
  fill(f->record, *inner);
  return &f->record;
}

void* CEF_CALLBACK GetLoggedLifeSpanHandler(cef_client_t* self) {
  cef_client_t* inner = ClientFront::Of(self)->inner;
  return LoggedHandler(inner->get_life_span_handler(inner),
                       [](cef_life_span_handler_t& r, cef_life_span_handler_t& in) {
                         if (in.on_before_popup != nullptr) r.on_before_popup = &LoggedBeforePopup;
                       });
}

void* CEF_CALLBACK GetLoggedJsDialogHandler(cef_client_t* self) {
  cef_client_t* inner = ClientFront::Of(self)->inner;
  return LoggedHandler(inner->get_jsdialog_handler(inner),
                       [](cef_jsdialog_handler_t& r, cef_jsdialog_handler_t& in) {
                         if (in.on_jsdialog != nullptr) r.on_jsdialog = &LoggedJsDialog;
                         if (in.on_before_unload_dialog != nullptr)
                           r.on_before_unload_dialog = &LoggedBeforeUnload;
                       });
}

void* CEF_CALLBACK GetLoggedLoadHandler(cef_client_t* self) {
  cef_client_t* inner = ClientFront::Of(self)->inner;
  return LoggedHandler(inner->get_load_handler(inner),
                       [](cef_load_handler_t& r, cef_load_handler_t& in) {
                         if (in.on_load_start != nullptr) r.on_load_start = &LoggedLoadStart;
                         if (in.on_load_end != nullptr) r.on_load_end = &LoggedLoadEnd;
                       });
}

// A 2454 client for the viewer's; takes over the reference that came with
// it.
cef_client_t* ClientFor2454(cef_client_t* inner) {
  if (inner == nullptr) return nullptr;
  ClientFront* f = ClientFront::Make(inner);
  FillGetters(&f->record, inner, std::make_index_sequence<kClientGetters>());
  if (RequestLogOn() && inner->get_download_handler != nullptr)
    f->record.get_download_handler =
        reinterpret_cast<decltype(f->record.get_download_handler)>(&GetLoggedDownloadHandler);
  if (RequestLogOn() && inner->get_life_span_handler != nullptr)
    f->record.get_life_span_handler =
        reinterpret_cast<decltype(f->record.get_life_span_handler)>(&GetLoggedLifeSpanHandler);
  if (RequestLogOn() && inner->get_jsdialog_handler != nullptr)
    f->record.get_jsdialog_handler =
        reinterpret_cast<decltype(f->record.get_jsdialog_handler)>(&GetLoggedJsDialogHandler);
  if (RequestLogOn() && inner->get_load_handler != nullptr)
    f->record.get_load_handler =
        reinterpret_cast<decltype(f->record.get_load_handler)>(&GetLoggedLoadHandler);
  if (inner->get_request_handler != nullptr)
    f->record.get_request_handler =
        reinterpret_cast<decltype(f->record.get_request_handler)>(&GetRequestHandler2454);
  if (inner->on_process_message_received != nullptr)
    f->record.on_process_message_received =
        reinterpret_cast<cef_unused_slot_t>(&ForwardMessage);
  return &f->record;
}

HMODULE Real() {
  static HMODULE real = LoadLibraryW(L"libcef2454.dll");
  return real;
}

template <typename F>
F RealExport(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Real(), name)));
}

}  // namespace

extern "C" {

__declspec(dllexport) cef_string_userfree_t cef_format_url_for_security_display(
    const cef_string_t*, const cef_string_t*) {
  return nullptr;
}

__declspec(dllexport) int cef_browser_host_create_browser(
    const cef_window_info_t* window_info, cef_client_t* client,
    const cef_string_t* url, const cef_browser_settings_t* settings,
    struct _cef_request_context_t* request_context) {
  using Fn = int (*)(const cef_window_info_t*, cef_client_t*, const cef_string_t*,
                     const BrowserSettings2454*, struct _cef_request_context_t*);
  BrowserSettings2454 translated = Translate(settings);
  return RealExport<Fn>(__func__)(
      window_info, ClientFor2454(client), url, &translated, request_context);
}

__declspec(dllexport) cef_browser_t* cef_browser_host_create_browser_sync(
    const cef_window_info_t* window_info, cef_client_t* client,
    const cef_string_t* url, const cef_browser_settings_t* settings,
    struct _cef_request_context_t* request_context) {
  using Fn = cef_browser_t* (*)(const cef_window_info_t*, cef_client_t*,
                                const cef_string_t*, const BrowserSettings2454*,
                                struct _cef_request_context_t*);
  BrowserSettings2454 translated = Translate(settings);
  return RealExport<Fn>(__func__)(
      window_info, ClientFor2454(client), url, &translated, request_context);
}

__declspec(dllexport) int cef_register_scheme_handler_factory(
    const cef_string_t* scheme_name, const cef_string_t* domain_name,
    cef_scheme_handler_factory_t* factory) {
  using Fn = int (*)(const cef_string_t*, const cef_string_t*, cef_scheme_handler_factory_t*);
  cef_scheme_handler_factory_t* front = nullptr;
  if (factory != nullptr) {
    FactoryFront* f = FactoryFront::Make(factory);
    f->record.create = &Create;
    front = &f->record;
  }
  return RealExport<Fn>(__func__)(scheme_name, domain_name, front);
}

}  // extern "C"
