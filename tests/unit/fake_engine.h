// Drives the local scheme through the engine's C interface the way the
// engine does: it takes the factory that RegisterLocalSchemeHandlerFactory
// registers, makes a handler per request, calls process_request,
// get_response_headers and read_response, and releases the handler. Every
// record it hands over carries one reference, and at the end each must have
// come back exactly once.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/browser_events.h"
#include "engine/cef_api.h"
#include "engine/cef_capi.h"
#include "engine/client_handler.h"
#include "engine/loader.h"
#include "scheme/local_scheme.h"
#include "tests/enginefake/answers.h"
#include "tests/enginefake/records.h"
#include "tests/enginefake/strings.h"

namespace fake {

// What the records, strings and maps report (enginefake::Misuse) fails the
// running test; a trap also ends the process, which the runner reports.
// Releases past zero are flagged on the record itself, and a count of zero
// here means only the test holds the record, so add_ref from zero is fine.
inline void FailOnMisuse(const enginefake::Report& r) {
  using enginefake::Misuse;
  switch (r.what) {
    case Misuse::kTrap:
      if (r.record != nullptr)
        fprintf(stderr, "trap: the viewer called %s, a slot of an %s the fake leaves unfilled\n",
                r.name, r.record->kind);
      else
        fprintf(stderr, "trap: the viewer called %s, an export the test does not expect\n",
                r.name);
      fflush(stderr);
      return;
    case Misuse::kBadFree:
      ADD_FAILURE() << "a " << r.name << " string or map freed that is not the engine's, "
                    << "or freed twice";
      return;
    case Misuse::kBadMultimap:
      ADD_FAILURE() << r.name << " given a map that is not a live one";
      return;
    default:
      return;
  }
}

// The engine's table as the unit tests have it: the strings and maps are
// the fake's own (tests/enginefake/strings.h), which know what they handed
// out; every other export the viewer calls is a trap, reported by its name,
// until a test installs its own (fake::Engine, the scheme's registration).
enum CalledExport : size_t {
#define CEF_EXPORT_INDEX(name, member) kCalled_##member,
  CEF_CALLED_EXPORTS(CEF_EXPORT_INDEX)
#undef CEF_EXPORT_INDEX
};
inline const char* const kCalledExportNames[] = {
#define CEF_EXPORT_NAME(name, member) #name,
    CEF_CALLED_EXPORTS(CEF_EXPORT_NAME)
#undef CEF_EXPORT_NAME
};

template <typename Fn, size_t I>
struct ExportTrap;
template <typename Result, typename... Args, size_t I>
struct ExportTrap<Result (*)(Args...), I> {
  static Result Call(Args...) {
    enginefake::ReportMisuse({enginefake::Misuse::kTrap, nullptr, kCalledExportNames[I], nullptr});
    TerminateProcess(GetCurrentProcess(), enginefake::kTrapExitCode);
    ExitProcess(enginefake::kTrapExitCode);
  }
};

inline CefApi FakeTable() {
  CefApi api;
#define CEF_EXPORT_TRAP(name, member) api.member = &ExportTrap<name##_fn, kCalled_##member>::Call;
  CEF_CALLED_EXPORTS(CEF_EXPORT_TRAP)
#undef CEF_EXPORT_TRAP
  api.string_userfree_free = &enginefake::UserFreeUtf16Free;
  api.string_clear = &enginefake::StringClear;
  api.multimap_alloc = &enginefake::MultimapAlloc;
  api.multimap_size = &enginefake::MultimapSize;
  api.multimap_key = &enginefake::MultimapKey;
  api.multimap_value = &enginefake::MultimapValue;
  api.multimap_append = &enginefake::MultimapAppendOne;
  api.multimap_free = &enginefake::MultimapFree;
  return api;
}

inline bool InstallFake() {
  enginefake::StringsInit();
  enginefake::SetReporter(&FailOnMisuse);
  Cef() = FakeTable();
  return true;
}
inline const bool kFakeInstalled = InstallFake();

using HeaderPairs = enginefake::HeaderList;

// Engine strings and texts handed out and not freed yet.
inline int UserStringsOut() {
  return static_cast<int>(enginefake::OutstandingUserFreeStrings() +
                          enginefake::OutstandingTexts());
}
inline cef_string_userfree_t NewUserString(const std::wstring& text) {
  return enginefake::NewUserFreeString(text);
}

// An engine record that counts the references it gave away; it lives on the
// test's stack, so a release past zero is recorded instead of freeing it.
// Slots a test does not fill are traps.
template <typename Struct>
class Record {
 public:
  Record() : Record(nullptr) {}
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  // The record with a new reference for the receiver.
  Struct* Pass() {
    InterlockedIncrement(&head_.info.refs);
    return &head_.record;
  }
  Struct* get() { return &head_.record; }
  // References the other side still holds.
  long Held() const { return head_.info.refs; }
  bool OverReleased() const { return head_.info.over_released; }

 protected:
  // owner: what the record's slots answer from.
  explicit Record(void* owner) { head_.Init("engine record", 0, 0, owner); }

 private:
  enginefake::RecordHead<Struct> head_;
};

// A record that answers from its facts (tests/enginefake/answers.h), which
// the test sets beforehand and reads afterwards.
template <typename Struct, typename Facts>
class Answering : public Record<Struct> {
 public:
  explicit Answering(Facts initial = Facts()) : Record<Struct>(&facts),
                                                facts(std::move(initial)) {
    enginefake::Answer(this->get());
  }
  Facts facts;
};

template <typename R>
void ExpectAllReturned(const R& record, const char* what) {
  EXPECT_EQ(record.Held(), 0) << what << " references kept";
  EXPECT_FALSE(record.OverReleased()) << what << " released too often";
}

// A frame as the engine reports it; by default the publication's main
// frame. With a parent it is that frame's child; an orphan is a child
// whose parent is unknown.
class Frame : public Answering<cef_frame_t, enginefake::FrameFacts> {
 public:
  explicit Frame(int64 id = 1, std::wstring url = L"file:///C:/pub/flipbook.html",
                 Frame* parent = nullptr, bool orphan = false) {
    facts.id = id;
    facts.main = parent == nullptr && !orphan;
    facts.url = [url] { return url; };
    if (parent != nullptr) facts.parent = [parent] { return parent->Pass(); };
  }
  // The publication's main frame, showing url.
  explicit Frame(std::wstring url) : Frame(1, std::move(url)) {}
};

// A browser showing main as its main frame, or whose main frame is not
// there (yet); focused is the frame the reader's keys go to, the main
// frame unless given. Its host is not there.
class Browser : public Record<cef_browser_t> {
 public:
  explicit Browser(Frame* main = nullptr, Frame* focused = nullptr)
      : Record(&frames_), frames_{main, focused != nullptr ? focused : main} {
    get()->get_main_frame = &MainFrame;
    get()->get_focused_frame = &FocusedFrame;
    get()->get_host = &NoHost;
  }

 private:
  struct Frames {
    Frame* main;
    Frame* focused;
  };
  static Frames& FramesOf(cef_browser_t* self) {
    return *static_cast<Frames*>(enginefake::InfoOf(self)->owner);
  }
  static cef_frame_t* CEF_CALLBACK MainFrame(cef_browser_t* self) {
    Frame* main = FramesOf(self).main;
    return main != nullptr ? main->Pass() : nullptr;
  }
  static cef_frame_t* CEF_CALLBACK FocusedFrame(cef_browser_t* self) {
    Frame* focused = FramesOf(self).focused;
    return focused != nullptr ? focused->Pass() : nullptr;
  }
  static cef_browser_host_t* CEF_CALLBACK NoHost(cef_browser_t*) { return nullptr; }
  Frames frames_;
};

class Request : public Answering<cef_request_t, enginefake::RequestFacts> {
 public:
  explicit Request(std::wstring url, HeaderPairs headers = HeaderPairs()) {
    facts.url = std::move(url);
    facts.headers = std::move(headers);
  }
};

using Response = Answering<cef_response_t, enginefake::ResponseFacts>;
using Callback = Answering<cef_callback_t, enginefake::CallbackFacts>;
using Registrar = Answering<cef_scheme_registrar_t, enginefake::RegistrarFacts>;
using JsDialogCallback = Answering<cef_jsdialog_callback_t, enginefake::JsDialogFacts>;

// Holds the factory the scheme registered, for as long as the test runs.
class Engine {
 public:
  Engine() {
    saved_ = Cef();
    current() = this;
    Cef().register_scheme_handler_factory = &Register;
    strings_at_start_ = UserStringsOut();
    maps_at_start_ = enginefake::OutstandingMultimaps();
    RegisterLocalSchemeHandlerFactory();
  }
  ~Engine() {
    if (factory != nullptr) {
      cef_base_t* base = &factory->base;
      EXPECT_EQ(base->release(base), 1) << "the factory outlives the engine's last reference";
    }
    EXPECT_EQ(UserStringsOut(), strings_at_start_) << "engine strings not freed";
    EXPECT_EQ(enginefake::OutstandingMultimaps(), maps_at_start_) << "multimaps not freed";
    Cef() = saved_;
    current() = nullptr;
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  cef_scheme_handler_factory_t* factory = nullptr;
  std::wstring scheme_name;
  std::wstring domain_name;
  int registrations = 0;

 private:
  static Engine*& current() {
    static Engine* engine = nullptr;
    return engine;
  }
  static int Register(const cef_string_t* scheme, const cef_string_t* domain,
                      cef_scheme_handler_factory_t* factory) {
    Engine* e = current();
    ++e->registrations;
    e->scheme_name.assign(scheme->str, scheme->length);
    e->domain_name = domain == nullptr || domain->str == nullptr
                         ? std::wstring()
                         : std::wstring(domain->str, domain->length);
    e->factory = factory;
    return 1;
  }
  CefApi saved_;
  int strings_at_start_ = 0;
  long maps_at_start_ = 0;
};

// What the engine learnt of one response.
struct Served {
  int process_answer = -1;
  int conts_in_process = 0;
  int status = -1;
  std::wstring status_text;
  std::wstring mime_type;
  HeaderPairs headers;  // besides status and type
  int64_t length = -1;
  std::string body;
  int reads = 0;       // read_response calls
  bool ended = false;  // read_response answered false
  int stalls = 0;      // true with 0 bytes: the request would never end
};

// One request, step by step.
class Load {
 public:
  // from is the frame that asks: the publication's main frame unless given,
  // none when kNoFrame.
  Load(Engine& engine, const std::wstring& url, HeaderPairs headers = HeaderPairs(),
       Frame* from = nullptr)
      : request_(url, std::move(headers)) {
    Frame* frame = from == nullptr ? &frame_ : from;
    handler_ = engine.factory->create(engine.factory, browser_.Pass(),
                                      frame == kNoFrame() ? nullptr : frame->Pass(),
                                      &scheme_view(), request_.Pass());
    EXPECT_NE(handler_, nullptr);
    ExpectAllReturned(browser_, "browser");
    if (frame != kNoFrame()) ExpectAllReturned(*frame, "frame");
    ExpectAllReturned(request_, "request (create)");
    if (handler_ == nullptr) return;
    served.process_answer =
        handler_->process_request(handler_, request_.Pass(), process_callback_.Pass());
    served.conts_in_process = process_callback_.facts.conts;
    ExpectAllReturned(request_, "request");
    ExpectAllReturned(process_callback_, "process callback");
  }
  ~Load() { Finish(); }
  // Stands for a request that comes with no frame.
  static Frame* kNoFrame() {
    static Frame none;
    return &none;
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

  void Headers() {
    if (handler_ == nullptr) return;
    cef_string_t redirect = {nullptr, 0, nullptr};
    int64 length = -1;
    handler_->get_response_headers(handler_, response_.Pass(), &length, &redirect);
    ExpectAllReturned(response_, "response");
    EXPECT_EQ(redirect.length, 0u) << "no redirect";
    const enginefake::ResponseFacts& set = response_.facts;
    served.status = set.status;
    served.status_text = set.status_text;
    served.mime_type = set.mime_type;
    served.headers = set.headers;
    served.length = length;
    std::vector<std::string> calls = {"status", "status_text", "mime_type"};
    if (!set.headers.empty()) calls.push_back("header_map");
    EXPECT_EQ(set.calls, calls);
  }

  // One read_response of up to count bytes; the answer.
  bool Read(int count) {
    if (handler_ == nullptr) return false;
    std::vector<char> buffer(static_cast<size_t>(count) + 16, '\x7f');
    int n = -1;
    Callback callback;
    const int answer = handler_->read_response(handler_, buffer.data(), count, &n, callback.Pass());
    ++served.reads;
    ExpectAllReturned(callback, "read callback");
    EXPECT_GE(n, 0);
    EXPECT_LE(n, count) << "more bytes than asked for";
    if (n > 0) served.body.append(buffer.data(), static_cast<size_t>(n));
    if (answer == 0) {
      EXPECT_EQ(n, 0) << "the last bytes would be dropped";
      served.ended = true;
    } else {
      EXPECT_EQ(callback.facts.conts, 1) << "a synchronous read goes on";
      if (n == 0) ++served.stalls;
    }
    return answer != 0;
  }

  // Reads as the engine does: in pieces, up to the announced length, or
  // until the handler ends the response. A stalled read would make the
  // engine wait for ever; here a few stop the loop.
  void ReadToEnd(int piece) {
    while (static_cast<int64_t>(served.body.size()) < served.length && served.stalls < 3) {
      if (!Read(piece)) break;
    }
  }

  // The engine gives the request up (a seek, a page that goes away); it
  // still releases the handler later, with Finish.
  void Cancel() {
    if (handler_ != nullptr) handler_->cancel(handler_);
  }

  // The engine's last release. The handler must live while a reference is
  // left and be destroyed by the last one.
  void Finish() {
    if (handler_ == nullptr) return;
    cef_base_t* base = &handler_->base;
    base->add_ref(base);
    EXPECT_EQ(base->release(base), 0) << "destroyed while still referenced";
    EXPECT_EQ(base->release(base), 1) << "not destroyed by the last release";
    handler_ = nullptr;
  }

  Served served;

 private:
  static const cef_string_t& scheme_view() {
    static const wchar_t kScheme[] = L"local";
    static const cef_string_t view = {const_cast<wchar_t*>(kScheme), 5, nullptr};
    return view;
  }

  Browser browser_;
  Frame frame_;
  Request request_;
  Callback process_callback_;
  Response response_;
  cef_resource_handler_t* handler_ = nullptr;
};

// A whole request: process_request, headers, the body in pieces, release.
inline Served Serve(Engine& engine, const std::wstring& url, int piece = 7,
                    HeaderPairs headers = HeaderPairs(), Frame* from = nullptr) {
  Load load(engine, url, std::move(headers), from);
  load.Headers();
  load.ReadToEnd(piece);
  load.Finish();
  return load.served;
}

// The engine's UI thread as a queue: cef_post_task queues a task, and
// Run() runs what is queued, as the engine runs its UI work. While one
// lives, posting works; the tasks still queued at its end are released
// unrun, as at the engine's shutdown.
class UiThread {
 public:
  UiThread() {
    saved_ = Cef().post_task;
    current() = this;
    Cef().post_task = &Post;
  }
  ~UiThread() {
    for (cef_task_t* task : queued_) task->base.release(&task->base);
    Cef().post_task = saved_;
    current() = nullptr;
  }
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // Runs the queued tasks, and those they post, until none is left.
  void Run() {
    while (!queued_.empty()) {
      cef_task_t* task = queued_.front();
      queued_.erase(queued_.begin());
      task->execute(task);
      task->base.release(&task->base);
    }
  }
  size_t Queued() const { return queued_.size(); }

 private:
  static UiThread*& current() {
    static UiThread* thread = nullptr;
    return thread;
  }
  static int Post(cef_thread_id_t thread, cef_task_t* task) {
    EXPECT_EQ(thread, TID_UI);
    current()->queued_.push_back(task);
    return 1;
  }
  cef_post_task_fn saved_ = nullptr;
  std::vector<cef_task_t*> queued_;
};

// The publication the unit tests' guard looks after: C:\pub\flipbook.html.
inline PageRulesSettings TestPublication() {
  PageRulesSettings settings;
  settings.publication = L"file:///C:/pub/flipbook.html";
  settings.folder = L"C:\\pub\\";
  return settings;
}

// The window's side of a client handler, each event a hook a test may set;
// unset, an event is ignored.
struct Events : BrowserEvents {
  std::function<void(const std::wstring&)> on_hand_to_shell;
  std::function<void(const std::wstring&)> on_title;
  std::function<void(bool)> on_fullscreen;
  std::function<void()> on_page_loaded;
  std::function<void()> on_renderer_gone;
  std::function<void(FindKey)> on_find_key;
  std::function<void(int, int, bool)> on_find_result;

  // A client handler that tells these events, with a guard of its own for
  // settings; it holds one reference.
  ClientHandler* NewClient(PageRulesSettings settings = TestPublication()) {
    auto link = std::make_shared<EventsLink>(this);
    guard = std::make_shared<PageGuard>(std::move(settings), link);
    return new ClientHandler(guard, link, std::make_shared<ZoomState>(),
                             std::make_shared<FindState>());
  }
  std::shared_ptr<PageGuard> guard;  // the newest client's

  void OnHandToShell(const std::wstring& url) override {
    if (on_hand_to_shell) on_hand_to_shell(url);
  }
  void OnTitle(const std::wstring& title) override {
    if (on_title) on_title(title);
  }
  void OnFullscreen(bool fullscreen) override {
    if (on_fullscreen) on_fullscreen(fullscreen);
  }
  void OnPageLoaded() override {
    if (on_page_loaded) on_page_loaded();
  }
  void OnRendererGone() override {
    if (on_renderer_gone) on_renderer_gone();
  }
  void OnFindKey(FindKey key) override {
    if (on_find_key) on_find_key(key);
  }
  void OnFindResult(int active, int count, bool counted) override {
    if (on_find_result) on_find_result(active, count, counted);
  }
};

}  // namespace fake
