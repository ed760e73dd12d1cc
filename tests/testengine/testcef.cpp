// The test engine: a libcef.dll of our own, with every export the viewer's
// loader requires, that does what the viewer asks of the browser engine
// (branch 2623 C API, engine/cef_capi.h) the way the engine does it, calls
// the viewer back on the threads the engine would, and logs all of it.
//
// Threads, as the engine's: on_before_popup and the scheme's handlers are
// called on the engine's I/O thread (one of its own); every other handler
// on its UI thread, which is the GUI thread (its work runs in the viewer's
// pump): a command read on the engine's thread hands that call over and
// waits for it. cef_currently_on answers accordingly.
//
// Environment:
//   TESTCEF_LOG                a UTF-8 text file every process appends to
//   TESTCEF_COMMANDS           the command file (syntax: top of commands.cpp)
//   TESTCEF_SUBPROCESS_RESULT  what cef_execute_process answers in a
//                              sub-process (default 7)
//   TESTCEF_NO_CHILD=1         cef_initialize starts no sub-process
//   TESTCEF_FAIL_WINDOW        register:<class> or create:<class>: at
//                              cef_initialize the window class of that name
//                              is registered first for the executable, so
//                              that the viewer's own registration fails; or
//                              every window of that class is refused, by a
//                              CBT hook on the GUI thread, as it is created
//   TESTCEF_INITIALIZE_RESULT=0  cef_initialize fails as the engine can:
//                              after the settings line it gives the
//                              application object back and answers 0,
//                              starting nothing (no sub-process, no command
//                              poller); the engine stays uninitialised
//   TESTCEF_SHELL=record       cef_initialize points the executable's
//                              imports of ShellExecuteW and ShellExecuteA
//                              (shell32.dll) at recorders of ours: each call
//                              is logged (shell-execute), answers 33 and
//                              starts nothing
//
// Reference rules, as the engine's: a record passed to a callback carries
// one reference for the callee, who releases it (also *client of
// on_before_popup: the callee drops that reference whether or not it puts
// another client there, and a client it puts there brings one for the
// engine); a record returned carries one for the caller; a record the viewer
// passes in (app, client, factory) is adopted with the reference it came
// with and released when the engine is done. Each hand-out is a new record
// with a count of its own, as the engine wraps an object anew every time it
// passes it: two browser pointers may stand for the same browser. Records
// are never freed, so a late call or an extra release is logged instead of
// crashing. A record the viewer built is read up to its size field only: a
// member beyond it counts as missing, as with the engine.
//
// LOG FORMAT. One line per event, LF-terminated, each written whole (one
// WriteFile, under a mutex named after the file: see log.cpp):
//   <pid> <thread> <event> key=value key=value ...
// <thread> is "gui" for the thread that called cef_execute_process or
// cef_initialize (before that, the thread that loaded the library), "engine"
// for the engine's own threads, "other" for any other thread. Values are
// decimal numbers; 0x... hexadecimal (styles, colours, handles, pointers,
// key codes); bare words; or "..." texts, with \" \\ \n \r \t \xHH for the
// other control characters, \uXXXX for a lone surrogate, all other text as
// UTF-8. Flags are 0 or 1. obj= names a kind of engine record: registrar,
// command-line, browser, host, frame, request, response, callback,
// context-menu-params, menu-model, drag-data, download-item,
// before-download-callback, download-item-callback. id= is a
// record's number (unique in its process); browser= a browser's identifier
// (0: none).
//
// Process
//   attach module= exe= cmdline=                    DLL_PROCESS_ATTACH
//   detach reason=freelibrary|exit shutdown= initialized=
//   execute-process instance= instance_is_exe= app= app_size= sandbox=
//       subprocess= type= cmdline=                   (type: value of --type=)
//   execute-process-result result=                   -1 in the browser process
//   initialize instance= instance_is_exe= app= app_size= sandbox= subprocess=
//   initialize-again                                 a second call: answers 0
//   initialize-result result=1|0     last of cef_initialize: 1 after settings,
//                                    command-line-processing, custom-schemes,
//                                    the three app-handler lines, child-*,
//                                    commands and shell-hook; 0 after settings
//                                    and app-released where=initialize-failed
//   settings size= single_process= no_sandbox= browser_subprocess_path=
//       multi_threaded_message_loop= windowless_rendering_enabled=
//       command_line_args_disabled= cache_path= user_data_path=
//       persist_session_cookies= persist_user_preferences= user_agent=
//       product_version= locale= log_file= log_severity= javascript_flags=
//       resources_dir_path= locales_dir_path= pack_loading_disabled=
//       remote_debugging_port= uncaught_exception_stack_size=
//       context_safety_implementation= ignore_certificate_errors=
//       background_color= accept_language_list= other_nonzero_bytes=
//       (other_nonzero_bytes: bytes outside size and log_severity that are
//       not zero, padding included; "settings null=1" for no record)
//   command-line-processing where=execute-process|initialize process_type=
//       called= [command_line= command_line_released=]
//       (on_before_command_line_processing with a command-line record of
//       ours)
//   custom-schemes where= called= [registrar= schemes= registrar_released=]
//   add-custom-scheme name= is_standard= is_local= is_display_isolated=
//       where= registrar=        (each, once the registration has returned)
//   app-handler where= name=get_browser_process_handler|
//       get_render_process_handler|get_resource_bundle_handler called=
//       [null= deleted=]            (deleted: our release freed the handler)
//   app-released where=execute-process|initialize-again|initialize-failed|
//       shutdown deleted=
//       deleted=1 at execute-process: the viewer gave no reference of its own
//   child-started pid= cmdline= | child-failed error= cmdline= | child-skipped
//   child-exit pid= code= | child-timeout pid= terminated=1  (at cef_shutdown)
//   commands path=                                   the command poller runs
//   window-failure how=register|create class= ok=    TESTCEF_FAIL_WINDOW
//   window-refused class=                            the CBT hook said no
//   register-scheme-handler-factory scheme= domain= factory= factory_size=
//       initialized=                                 (answers 0 before init)
//   factory-released where=replaced|shutdown|not-initialized [scheme= domain=]
//       deleted=
//   shutdown initialized= again=
//   threads-pending count=       engine threads still busy after 10 s
//   wrong-thread function=       cef_shutdown, or (once) the pump, called off
//                                the GUI thread
//   browser-open browser= hwnd=  a browser window still there at cef_shutdown
//                                (destroyed then)
//   leak obj= id= browser= refs= | leak obj=userfree-string count= |
//       leak obj=multimap count=     (string multimaps allocated, not freed)
//   shutdown-done leaks=
//   stub name=                   an export without a body, first call
//   thread-failed error=
//   shell-hook patched=          TESTCEF_SHELL=record, once: the number of
//                                import slots pointed at the recorders
//   shell-execute function=ShellExecuteW|ShellExecuteA operation= file=
//       parameters= directory= show= owner= owner_class= gui=
//       the executable called ShellExecute (null texts are ""; owner: the
//       window handle, owner_class: its class name, "" for none; gui: called
//       on the GUI thread)
//
// Browsers (GUI thread)
//   create-browser browser= url= window_info= [ex_style= window_name= style=
//       x= y= width= height= parent= parent_hwnd= menu= windowless=
//       transparent= window=] client= request_context= gui=
//   browser-settings browser= size= windowless_frame_rate=
//       standard_font_family= fixed_font_family= serif_font_family=
//       sans_serif_font_family= cursive_font_family= fantasy_font_family=
//       default_font_size= default_fixed_font_size= minimum_font_size=
//       minimum_logical_font_size= default_encoding= remote_fonts= javascript=
//       javascript_open_windows= javascript_close_windows=
//       javascript_access_clipboard= javascript_dom_paste= caret_browsing=
//       plugins= universal_access_from_file_urls= file_access_from_file_urls=
//       web_security= image_loading= image_shrink_standalone_to_fit=
//       text_area_resize= tab_to_links= local_storage= databases=
//       application_cache= webgl= background_color= accept_language_list=
//       (states: 0 default, 1 enabled, 2 disabled)
//   create-browser-failed browser= reason=not-initialized|wrong-thread|
//       no-window-info|window [error=]
//   browser-created browser= id= hwnd= parent_hwnd=
//   load-url browser= id= url= [frame=sub]
//   load-end browser= handler= [started= [start_released=] called=
//       [browser_released= frame_released=] handler_deleted=]
//       on_load_start, then on_load_end (status 200), of the client's load
//       handler for the main frame, on the window's thread after every
//       load-url
//   set-zoom-level browser= level= gui=     (level: %.17g)
//   find browser= identifier= text= forward= match_case= find_next= gui=
//   stop-finding browser= clear= gui=
//   print browser= found= error=   (the print command: GetDefaultPrinterW)
//   find-result browser= count= active= final= handler= [called= identifier=
//       [browser_released=] handler_deleted=]   (the find-result command)
//   execute-script browser= code= script_url= start_line= gui=
//   title-change browser= title= handler= [called= [browser_released=]
//       handler_deleted=]
//   fullscreen-change browser= fullscreen= handler= [called=
//       [browser_released=] handler_deleted=]
//   key-event browser= type= vk= modifiers= taken= [handler= [called=
//       [result= browser_released=] handler_deleted=]]
//       the commands title, fullscreen and key, on the window's thread
//   page-event-skipped event=           no browser window for it
//   stop-load browser= id=
//   client-released browser= where=pump|shutdown|failed deleted=
//       the client adopted at creation, let go once the window is gone and
//       the engine next gets work time
// The browser window (class TestEngineBrowserWindow) paints itself teal
// (#008080) with "Test engine, browser <n>" and the current address in
// white, with a yellow (#FFFF00) frame while it has the focus.
//   size browser= width= height= x= y= type=   (x, y: in the parent)
//   key browser= msg=WM_KEYDOWN|WM_KEYUP|WM_SYSKEYDOWN|WM_SYSKEYUP|WM_CHAR|
//       WM_SYSCHAR vk=|char= lparam= repeat= scan= extended= alt= previous=
//       up=
//   focus-gained browser= from=         a posted WM_SETFOCUS makes the
//                                       window take the focus
//   click browser= x= y=                WM_LBUTTONDOWN; takes the focus
//   window-destroyed browser= hwnd=
//
// Pump (cef_do_message_loop_work)
//   reentered depth=                    a call while an earlier one runs
//   nest-end ms= dispatched= quit=
//   stats where=command|shutdown calls= reentries= max_gap_ms=
//       max_interval_ms= nests=
//       (gap: from the end of one call to the start of the next; interval:
//       start to start; whole milliseconds)
//   work-outside-engine function=       (once) before cef_initialize or after
//                                       cef_shutdown
//
// Commands (engine threads)
//   command line=                       a line read from the command file
//   command-error line= reason=usage|option|unknown|thread|file [order=]
//       file: a file the command names cannot be read; order: the line of a
//       requests file that is wrong
//   popup-skipped url= index= reason=no-browser|no-client
//   popup-result browser= url= [frame_name= gesture=] index= handler= called=
//       [result= browser_released= frame_released= client_out=same|null|other
//       no_javascript_access=] handler_deleted= [ms=]
//       (index -1 for a single popup; handler_deleted: our release of the
//       life-span handler freed it)
//   popups-done count= threads= cancelled= complete= ms=
//   request-result url= request_url= browser= status= status_text= mime=
//       length= read= reads= end= conts= handler_deleted= released= leaked=
//       overrun= engine_cancel= headers= header_maps= [redirect=]
//       [out= written=] ms=
//       end: length (the announced length was read), false (read_response
//       answered 0), stall, timeout, refused (process_request answered 0),
//       cancelled (the handler called cancel on a callback), redirect,
//       error (a bytes_read out of range), no-factory, no-handler,
//       no-process-request, no-read-response. length -1: never announced.
//       released: every record passed to the viewer (browser, frame, both
//       requests, response, callbacks) came back; leaked lists the others.
//       overrun: read_response wrote past the buffer. engine_cancel: the
//       engine called the handler's cancel when it gave up. handler_deleted:
//       our release freed the handler (-1: there was none). headers: the
//       response's header map as the handler last set it, "Name: Value"
//       entries joined by LF (\n in the log), "" when none were set;
//       header_maps: the handler's set_header_map calls.
//   requests-done count= threads= complete= ms=
//       count: the orders of the file; complete: every one ended within
//       120 s (each has its own request-result)
//   handles count= source=process|list
//       the process's handle count (-1: unknown); source: from
//       GetProcessHandleCount, or from the system's handle list where
//       GetProcessHandleCount answers 0 (Wine)
//   timeout url= stage=process_request|read_response ms=
//   stalled url= reads= read= length=   1000 zero-byte reads in a row
//   bad-read url= bytes_read= bytes_to_read=
//   close-posted browser= hwnd= ok= | close-skipped reason=no-browser
//   context-menu-result browser= kind= before= handler= called= [left=
//       clears= released= leaked= handler_deleted=]
//       before and left: the model's command ids in order, "-" for a
//       separator, before and after the handler; clears: its clear calls
//   drag-enter-result browser= files= handler= called= [result= released=
//       leaked= handler_deleted=]      result: 1 refuses the drag
//   download-result browser= url= input= handler= called= [asked= conts= updated=
//       cancels= released= leaked= handler_deleted=]
//       asked: on_before_download was called; conts: the before-download
//       callback's cont calls (each also logs download-cont path=
//       show_dialog=); updated: on_download_updated calls made; cancels:
//       the item callbacks' cancel calls
//   context-menu-skipped kind= | drag-enter-skipped files= |
//       download-skipped url=            reason=no-browser
//   browse-result browser= url= frame=main|sub method= transition= redirect=
//       referrer= policy= input= handler= called= [result= browser_released= frame_released=
//       request_released=] [handler_deleted=]
//       (result: 1 cancels the navigation; handler: the client gave a
//       request handler; handler_deleted: our release freed it)
//   open-url-from-tab-result browser= url= disposition= gesture= handler=
//       called= [result= browser_released= frame_released=]
//       [handler_deleted=]
//   load-start-result browser= url= frame=main|sub handler= called=
//       [browser_released= frame_released=] [handler_deleted=]
//   terminate-result browser= status= handler= called= [browser_released=]
//       [handler_deleted=]
//   before-unload-result browser= url= handler= called= [result= conts= success=
//       browser_released= callback_released=] [handler_deleted=]
//       (result 1: the handler answered for the engine's box, through the
//       callback's cont with success; 0: the box is the engine's)
//   jsdialog-result browser= origin= type= handler= called= [result= suppress=
//       conts= browser_released= callback_released=] [handler_deleted=]
//       (suppress 1: the handler has the engine answer the box unshown)
//   navigation-entries browser= current_only= more= entry_released=
//       visitor_deleted=       the history's current entry was visited
//   browse-skipped | open-url-from-tab-skipped | load-start-skipped |
//       terminate-skipped | before-unload-skipped | jsdialog-skipped
//       reason=no-browser|no-client (browse-skipped and download-skipped
//       also reason=click-not-taken); focus-skipped reason=no-browser
//
// Tasks (tasks.cpp): post-task, tasks-dropped
//
// Reference counting (any thread)
//   over-release obj= id= browser=          release of a record at zero
//   add-ref-after-free obj= id= browser=
//   call-after-release obj= id= browser= method=
//   bad-free kind=utf16|utf8|wide ptr=      a userfree string not ours (or
//                                           freed twice)
//   bad-free kind=multimap ptr=             a string multimap not ours (or
//                                           freed twice)
//   bad-multimap function= ptr=             a multimap export, or a header
//       map method (request.get_header_map, response.set_header_map),
//       given a map that is not a live one of ours;
//       it answers 0 and changes nothing
//   missing-slot slot=add_ref|release record=   a viewer record without them
//   trap obj= id= slot=                     the viewer called a slot of ours
//                                           that we leave unfilled; the
//                                           process then ends with code 70
#include "tests/testengine/testcef.h"

#include <cstdio>
#include <initializer_list>
#include <cwctype>

namespace {

EngineState* g_engine = nullptr;
volatile LONG g_next_object_id = 0;
HANDLE g_child = nullptr;
DWORD g_child_pid = 0;

// The value of --type= on the process command line; empty in the browser
// process.
std::wstring ProcessType(const std::wstring& command_line) {
  size_t at = command_line.find(L"--type=");
  if (at == std::wstring::npos) return std::wstring();
  size_t begin = at + 7;
  size_t end = begin;
  while (end < command_line.size() && command_line[end] != L' ' &&
         command_line[end] != L'\t' && command_line[end] != L'"')
    ++end;
  std::wstring type = command_line.substr(begin, end - begin);
  return type.empty() ? L"unknown" : type;
}

// ---- The application object's callbacks, as the engine makes them.

void CallCommandLineProcessing(cef_app_t* app, const std::wstring& type,
                               const char* where) {
  if (app == nullptr || !TE_SLOT(app, on_before_command_line_processing)) {
    Log("command-line-processing").Word("where", where).Str("process_type", type)
        .Int("called", 0);
    return;
  }
  cef_command_line_t* command_line = NewCommandLine();
  ObjectInfo* info = InfoOf(command_line);
  cef_string_t process_type = View(type);
  // cef_capi.h leaves the command line undeclared: same slot, full type.
  reinterpret_cast<AppCommandLineFn>(app->on_before_command_line_processing)(
      app, &process_type, command_line);
  Log("command-line-processing")
      .Word("where", where)
      .Str("process_type", type)
      .Int("called", 1)
      .Int("command_line", info->id)
      .Int("command_line_released", info->refs == 0 ? 1 : 0);
}

void CallRegisterCustomSchemes(cef_app_t* app, const char* where) {
  if (app == nullptr || !TE_SLOT(app, on_register_custom_schemes)) {
    Log("custom-schemes").Word("where", where).Int("called", 0);
    return;
  }
  auto* facts = new enginefake::RegistrarFacts();
  auto* o = NewAnswering<cef_scheme_registrar_t>("registrar", 0, facts);
  app->on_register_custom_schemes(app, &o->record);
  std::vector<enginefake::RegistrarFacts::Scheme> schemes;
  {
    enginefake::FactsLock lock;
    schemes = facts->schemes;
  }
  for (const auto& scheme : schemes) {
    Log("add-custom-scheme")
        .Str("name", scheme.name)
        .Int("is_standard", scheme.is_standard)
        .Int("is_local", scheme.is_local)
        .Int("is_display_isolated", scheme.is_display_isolated)
        .Word("where", where)
        .Int("registrar", o->info.id);
    if (scheme.is_standard) {
      EngineLock lock;
      Engine().standard_schemes.push_back(Lower(scheme.name));
    }
  }
  Log("custom-schemes")
      .Word("where", where)
      .Int("called", 1)
      .Int("registrar", o->info.id)
      .Int("schemes", static_cast<long long>(schemes.size()))
      .Int("registrar_released", o->info.refs == 0 ? 1 : 0);
}

// One of the app's handler getters, as the engine asks for it.
struct AppHandlerQuery {
  const char* name;
  bool (*present)(cef_app_t* app);
  void* (*get)(cef_app_t* app);
};
const AppHandlerQuery kBrowserProcessHandler = {
    "get_browser_process_handler",
    [](cef_app_t* a) { return TE_SLOT(a, get_browser_process_handler); },
    [](cef_app_t* a) -> void* { return a->get_browser_process_handler(a); }};
const AppHandlerQuery kRenderProcessHandler = {
    "get_render_process_handler",
    [](cef_app_t* a) { return TE_SLOT(a, get_render_process_handler); },
    [](cef_app_t* a) -> void* { return a->get_render_process_handler(a); }};
const AppHandlerQuery kResourceBundleHandler = {
    "get_resource_bundle_handler",
    [](cef_app_t* a) { return TE_SLOT(a, get_resource_bundle_handler); },
    [](cef_app_t* a) -> void* { return a->get_resource_bundle_handler(a); }};

void QueryAppHandlers(cef_app_t* app, std::initializer_list<const AppHandlerQuery*> queries,
                      const char* where) {
  for (const AppHandlerQuery* q : queries) {
    if (app == nullptr || !q->present(app)) {
      Log("app-handler").Word("where", where).Word("name", q->name).Int("called", 0);
      continue;
    }
    void* handler = q->get(app);
    LogLine line("app-handler");
    line.Word("where", where).Word("name", q->name).Int("called", 1)
        .Int("null", handler == nullptr ? 1 : 0);
    if (handler != nullptr) line.Int("deleted", ViewerRelease(handler));
  }
}

void QueryBrowserHandlers(cef_app_t* app, const char* where) {
  QueryAppHandlers(app, {&kBrowserProcessHandler, &kRenderProcessHandler,
                         &kResourceBundleHandler}, where);
}

void QueryRendererHandlers(cef_app_t* app, const char* where) {
  QueryAppHandlers(app, {&kResourceBundleHandler, &kRenderProcessHandler}, where);
}

// The first keys of execute-process and initialize: what the viewer passed.
LogLine& StartKeys(LogLine& line, const cef_main_args_t* args, cef_app_t* application,
                   void* windows_sandbox_info) {
  return line.Int("instance", args != nullptr && args->instance != nullptr ? 1 : 0)
      .Int("instance_is_exe",
           args != nullptr && args->instance == GetModuleHandleW(nullptr) ? 1 : 0)
      .Int("app", application != nullptr ? 1 : 0)
      .Int("app_size",
           application != nullptr ? static_cast<long long>(application->base.size) : 0)
      .Int("sandbox", windows_sandbox_info != nullptr ? 1 : 0);
}

void LogSettings(const cef_settings_t* s) {
  if (s == nullptr) {
    Log("settings").Int("null", 1);
    return;
  }
  // Bytes other than size and log_severity: the viewer's record must be
  // zero there (padding included).
  int other_nonzero = 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(s);
  for (size_t i = 0; i < sizeof(cef_settings_t); ++i) {
    bool in_size = i < sizeof(s->size);
    bool in_severity = i >= offsetof(cef_settings_t, log_severity) &&
                       i < offsetof(cef_settings_t, log_severity) +
                               sizeof(s->log_severity);
    if (!in_size && !in_severity && bytes[i] != 0) ++other_nonzero;
  }
  Log("settings")
      .Int("size", static_cast<long long>(s->size))
      .Int("single_process", s->single_process)
      .Int("no_sandbox", s->no_sandbox)
      .Str("browser_subprocess_path", &s->browser_subprocess_path)
      .Int("multi_threaded_message_loop", s->multi_threaded_message_loop)
      .Int("windowless_rendering_enabled", s->windowless_rendering_enabled)
      .Int("command_line_args_disabled", s->command_line_args_disabled)
      .Str("cache_path", &s->cache_path)
      .Str("user_data_path", &s->user_data_path)
      .Int("persist_session_cookies", s->persist_session_cookies)
      .Int("persist_user_preferences", s->persist_user_preferences)
      .Str("user_agent", &s->user_agent)
      .Str("product_version", &s->product_version)
      .Str("locale", &s->locale)
      .Str("log_file", &s->log_file)
      .Int("log_severity", s->log_severity)
      .Str("javascript_flags", &s->javascript_flags)
      .Str("resources_dir_path", &s->resources_dir_path)
      .Str("locales_dir_path", &s->locales_dir_path)
      .Int("pack_loading_disabled", s->pack_loading_disabled)
      .Int("remote_debugging_port", s->remote_debugging_port)
      .Int("uncaught_exception_stack_size", s->uncaught_exception_stack_size)
      .Int("context_safety_implementation", s->context_safety_implementation)
      .Int("ignore_certificate_errors", s->ignore_certificate_errors)
      .Hex("background_color", s->background_color)
      .Str("accept_language_list", &s->accept_language_list)
      .Int("other_nonzero_bytes", other_nonzero);
}

// The engine starts its sub-processes from the same executable, with its
// own switches first and the browser process's switches after them.
void StartChild() {
  if (EnvFlag(L"TESTCEF_NO_CHILD")) {
    Log("child-skipped");
    return;
  }
  wchar_t exe[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, exe, sizeof(exe) / sizeof(exe[0]));
  std::wstring path(exe, n);
  std::wstring command_line = QuoteArgument(path) + L" --type=renderer";
  std::vector<std::wstring> argv = SplitCommandLine(GetCommandLineW());
  for (size_t i = 1; i < argv.size(); ++i) {
    if (argv[i].size() > 2 && argv[i].compare(0, 2, L"--") == 0)
      command_line += L" " + QuoteArgument(argv[i]);
  }
  STARTUPINFOW si;
  ZeroMemory(&si, sizeof(si));
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi;
  std::wstring buffer = command_line;
  if (!CreateProcessW(path.c_str(), &buffer[0], nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &si, &pi)) {
    Log("child-failed").Int("error", GetLastError()).Str("cmdline", command_line);
    return;
  }
  CloseHandle(pi.hThread);
  g_child = pi.hProcess;
  g_child_pid = pi.dwProcessId;
  Log("child-started").Int("pid", pi.dwProcessId).Str("cmdline", command_line);
}

void WaitChild() {
  if (g_child == nullptr) return;
  if (WaitForSingleObject(g_child, 10000) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(g_child, &code);
    Log("child-exit").Int("pid", g_child_pid).Int("code", code);
  } else {
    // A child left running would keep the test's Wine session busy.
    TerminateProcess(g_child, 1);
    Log("child-timeout").Int("pid", g_child_pid).Int("terminated", 1);
  }
  CloseHandle(g_child);
  g_child = nullptr;
}

void WaitEngineThreads(DWORD timeout_ms) {
  ULONGLONG deadline = GetTickCount64() + timeout_ms;
  int pending = 0;
  // Again until none is left: the poller may start one more command while
  // it winds down.
  for (;;) {
    std::vector<EngineThread> threads;
    {
      EngineLock lock;
      threads.swap(Engine().threads);
    }
    if (threads.empty()) break;
    for (const EngineThread& t : threads) {
      ULONGLONG now = GetTickCount64();
      DWORD wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
      if (WaitForSingleObject(t.handle, wait) != WAIT_OBJECT_0) ++pending;
      CloseHandle(t.handle);
    }
  }
  if (pending > 0) Log("threads-pending").Int("count", pending);
}

struct ThreadStart {
  void (*fn)(void*);
  void* arg;
};

DWORD WINAPI EngineThreadMain(void* p) {
  MarkEngineThread();
  ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  start.fn(start.arg);
  FreeLibraryAndExitThread(Engine().module, 0);
}

// Under the engine lock. Returns how many threads are left running that are
// not in lasting.
size_t SweepEndedThreads(const std::vector<DWORD>& lasting) {
  std::vector<EngineThread>& threads = Engine().threads;
  size_t running = 0;
  for (size_t i = 0; i < threads.size();) {
    if (WaitForSingleObject(threads[i].handle, 0) == WAIT_OBJECT_0) {
      CloseHandle(threads[i].handle);
      threads.erase(threads.begin() + i);
      continue;
    }
    bool lasts = false;
    for (DWORD id : lasting) lasts = lasts || id == threads[i].id;
    if (!lasts) ++running;
    ++i;
  }
  return running;
}

}  // namespace

EngineState& Engine() { return *g_engine; }

long NextObjectId() { return InterlockedIncrement(&g_next_object_id); }

std::wstring EnvString(const wchar_t* name) {
  wchar_t buf[4096];
  DWORD n = GetEnvironmentVariableW(name, buf, sizeof(buf) / sizeof(buf[0]));
  if (n == 0 || n >= sizeof(buf) / sizeof(buf[0])) return std::wstring();
  return std::wstring(buf, n);
}

bool EnvFlag(const wchar_t* name) { return EnvString(name) == L"1"; }

void CloseEndedThreads(const std::vector<DWORD>& lasting, DWORD grace_ms) {
  ULONGLONG deadline = GetTickCount64() + grace_ms;
  for (;;) {
    {
      EngineLock lock;
      if (SweepEndedThreads(lasting) == 0) return;
    }
    if (GetTickCount64() >= deadline) return;
    // Not waited on outside the lock: another sweep may close the handle.
    Sleep(5);
  }
}

bool StartEngineThread(void (*fn)(void*), void* arg) {
  // Each engine thread holds a reference to the library until it exits, so
  // a FreeLibrary never unmaps code that one of them still runs.
  HMODULE pinned = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&EngineThreadMain), &pinned))
    return false;
  auto* start = new ThreadStart{fn, arg};
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, &EngineThreadMain, start, 0, &id);
  if (h == nullptr) {
    delete start;
    FreeLibrary(pinned);
    Log("thread-failed").Int("error", GetLastError());
    return false;
  }
  EngineLock lock;
  SweepEndedThreads(std::vector<DWORD>());
  Engine().threads.push_back(EngineThread{h, id});
  return true;
}

bool IsStandardScheme(const std::wstring& scheme) {
  std::wstring s = Lower(scheme);
  if (s == L"http" || s == L"https" || s == L"file" || s == L"ftp") return true;
  EngineLock lock;
  for (const std::wstring& name : Engine().standard_schemes)
    if (name == s) return true;
  return false;
}

cef_scheme_handler_factory_t* FindFactory(const std::wstring& scheme,
                                          const std::wstring& host) {
  std::wstring s = Lower(scheme);
  std::wstring h = Lower(host);
  EngineLock lock;
  cef_scheme_handler_factory_t* found = nullptr;
  for (const FactoryEntry& e : Engine().factories) {
    if (e.scheme != s) continue;
    if (e.domain == h) {
      found = e.factory;
      break;
    }
    if (e.domain.empty() && found == nullptr) found = e.factory;
  }
  // Only add_ref runs under the lock: a concurrent registration may release
  // the entry's reference as soon as the lock is left.
  if (found != nullptr) ViewerAddRef(found);
  return found;
}

TE_EXPORT int cef_execute_process(const cef_main_args_t* args,
                                  cef_app_t* application,
                                  void* windows_sandbox_info) {
  SetGuiThread(GetCurrentThreadId());
  std::wstring command_line = GetCommandLineW();
  std::wstring type = ProcessType(command_line);
  {
    LogLine line("execute-process");
    StartKeys(line, args, application, windows_sandbox_info)
        .Int("subprocess", type.empty() ? 0 : 1)
        .Str("type", type)
        .Str("cmdline", command_line);
  }
  int result = -1;
  if (!type.empty()) {
    // A sub-process asks for its command line and the custom schemes as the
    // browser process does; a renderer also for its own handlers.
    CallCommandLineProcessing(application, type, "execute-process");
    CallRegisterCustomSchemes(application, "execute-process");
    if (type == L"renderer") QueryRendererHandlers(application, "execute-process");
    std::wstring value = EnvString(L"TESTCEF_SUBPROCESS_RESULT");
    result = value.empty() ? 7 : _wtoi(value.c_str());
  }
  Log("execute-process-result").Int("result", result);
  if (application != nullptr) {
    Log("app-released")
        .Word("where", "execute-process")
        .Int("deleted", ViewerRelease(application));
  }
  return result;
}

namespace {

std::wstring g_refused_class;

LRESULT CALLBACK RefuseWindows(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    wchar_t name[256] = L"";
    GetClassNameW(reinterpret_cast<HWND>(wparam), name, 256);
    if (g_refused_class == name) {
      Log("window-refused").Str("class", g_refused_class);
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void ArrangeWindowFailure() {
  const std::wstring order = EnvString(L"TESTCEF_FAIL_WINDOW");
  const size_t colon = order.find(L':');
  if (colon == std::wstring::npos) return;
  const std::wstring how = order.substr(0, colon);
  const std::wstring name = order.substr(colon + 1);
  bool ok = false;
  if (how == L"register") {
    WNDCLASSEXW wc = WNDCLASSEXW();
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name.c_str();
    ok = RegisterClassExW(&wc) != 0;
  } else if (how == L"create") {
    g_refused_class = name;
    ok = SetWindowsHookExW(WH_CBT, &RefuseWindows, nullptr, GetCurrentThreadId()) != nullptr;
  }
  Log("window-failure").Str("how", how).Str("class", name).Int("ok", ok ? 1 : 0);
}

}  // namespace

TE_EXPORT int cef_initialize(const cef_main_args_t* args,
                             const cef_settings_t* settings,
                             cef_app_t* application,
                             void* windows_sandbox_info) {
  SetGuiThread(GetCurrentThreadId());
  {
    LogLine line("initialize");
    StartKeys(line, args, application, windows_sandbox_info)
        .Int("subprocess", ProcessType(GetCommandLineW()).empty() ? 0 : 1);
  }
  EngineState& engine = Engine();
  if (engine.initialized || engine.shutdown_ran) {
    Log("initialize-again");
    if (application != nullptr) {
      Log("app-released").Word("where", "initialize-again")
          .Int("deleted", ViewerRelease(application));
    }
    return 0;
  }
  LogSettings(settings);
  if (EnvString(L"TESTCEF_INITIALIZE_RESULT") == L"0") {
    // As the engine fails: the application object goes back, nothing is
    // started, and a later call may try again.
    if (application != nullptr) {
      Log("app-released").Word("where", "initialize-failed")
          .Int("deleted", ViewerRelease(application));
    }
    Log("initialize-result").Int("result", 0);
    return 0;
  }
  CallCommandLineProcessing(application, std::wstring(), "initialize");
  CallRegisterCustomSchemes(application, "initialize");
  QueryBrowserHandlers(application, "initialize");
  {
    EngineLock lock;
    engine.app = application;
    engine.initialized = true;
  }
  StartUiTasks();
  StartChild();
  StartCommandPoller();
  ArrangeWindowFailure();
  if (EnvString(L"TESTCEF_SHELL") == L"record") RecordShellCalls();
  Log("initialize-result").Int("result", 1);
  return 1;
}

TE_EXPORT int cef_register_scheme_handler_factory(
    const cef_string_t* scheme_name, const cef_string_t* domain_name,
    cef_scheme_handler_factory_t* factory) {
  EngineState& engine = Engine();
  Log("register-scheme-handler-factory")
      .Str("scheme", scheme_name)
      .Str("domain", domain_name)
      .Int("factory", factory != nullptr ? 1 : 0)
      .Int("factory_size",
           factory != nullptr ? static_cast<long long>(factory->base.size) : 0)
      .Int("initialized", engine.initialized ? 1 : 0);
  if (!engine.initialized || engine.shutdown_ran) {
    if (factory != nullptr)
      Log("factory-released").Word("where", "not-initialized")
          .Int("deleted", ViewerRelease(factory));
    return 0;
  }
  FactoryEntry entry{Lower(ToWide(scheme_name)), Lower(ToWide(domain_name)),
                     factory};
  cef_scheme_handler_factory_t* replaced = nullptr;
  {
    EngineLock lock;
    std::vector<FactoryEntry>& list = engine.factories;
    size_t i = 0;
    while (i < list.size() &&
           (list[i].scheme != entry.scheme || list[i].domain != entry.domain))
      ++i;
    if (i < list.size()) {
      replaced = list[i].factory;
      // A null factory removes the registration.
      if (factory != nullptr)
        list[i] = entry;
      else
        list.erase(list.begin() + i);
    } else if (factory != nullptr) {
      list.push_back(entry);
    }
  }
  if (replaced != nullptr) {
    Log("factory-released")
        .Word("where", "replaced")
        .Str("scheme", entry.scheme)
        .Str("domain", entry.domain)
        .Int("deleted", ViewerRelease(replaced));
  }
  return 1;
}

TE_EXPORT void cef_shutdown() {
  EngineState& engine = Engine();
  Log("shutdown")
      .Int("initialized", engine.initialized ? 1 : 0)
      .Int("again", engine.shutdown_ran ? 1 : 0);
  if (!engine.initialized || engine.shutdown_ran) return;
  if (!OnGuiThread()) Log("wrong-thread").Word("function", "cef_shutdown");
  SetEvent(engine.stop);
  WaitEngineThreads(10000);
  StopUiTasks();
  LogPumpStats("shutdown");
  CloseAllBrowsers();
  std::vector<FactoryEntry> factories;
  cef_app_t* app = nullptr;
  {
    EngineLock lock;
    factories.swap(engine.factories);
    app = engine.app;
    engine.app = nullptr;
  }
  for (const FactoryEntry& e : factories) {
    Log("factory-released")
        .Word("where", "shutdown")
        .Str("scheme", e.scheme)
        .Str("domain", e.domain)
        .Int("deleted", ViewerRelease(e.factory));
  }
  if (app != nullptr) {
    Log("app-released").Word("where", "shutdown").Int("deleted", ViewerRelease(app));
  }
  int leaks = ReportLeaks();
  WaitChild();
  engine.shutdown_ran = true;
  Log("shutdown-done").Int("leaks", leaks);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    g_engine = new EngineState();
    InitializeCriticalSection(&g_engine->lock);
    g_engine->module = instance;
    g_engine->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    enginefake::StringsInit();
    ObjectsInit();
    LogOpen();
    // Until cef_execute_process or cef_initialize names it, the thread that
    // loads the library is taken for the GUI thread.
    SetGuiThread(GetCurrentThreadId());
    wchar_t module[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(instance, module, sizeof(module) / sizeof(module[0]));
    wchar_t exe[MAX_PATH * 4];
    DWORD m = GetModuleFileNameW(nullptr, exe, sizeof(exe) / sizeof(exe[0]));
    Log("attach")
        .Str("module", module, n)
        .Str("exe", exe, m)
        .Str("cmdline", GetCommandLineW());
  } else if (reason == DLL_PROCESS_DETACH) {
    char line[128];
    snprintf(line, sizeof(line), "detach reason=%s shutdown=%d initialized=%d",
             reserved == nullptr ? "freelibrary" : "exit",
             g_engine->shutdown_ran ? 1 : 0, g_engine->initialized ? 1 : 0);
    LogRawLine(line);
  }
  return TRUE;
}
