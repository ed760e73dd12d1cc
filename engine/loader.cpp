#include "engine/loader.h"

#include <float.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/executable.h"
#include "base/handles.h"
#include "engine/browser_settings.h"
#include "engine/cef_ref.h"
#include "engine/runtime_files.h"

namespace {

// The application object the engine asks for process-wide handlers. Its
// three handler slots stay empty: the viewer needs none of them, and the
// command line stays as the engine built it.
class EngineApp : public CefObject<cef_app_t> {
 public:
  EngineApp() {
    cef_app_t* app = Record();
    app->on_before_command_line_processing = &OnBeforeCommandLineProcessing;
    app->on_register_custom_schemes = &OnRegisterCustomSchemes;
    app->get_resource_bundle_handler = &GetResourceBundleHandler;
    app->get_browser_process_handler = &GetBrowserProcessHandler;
    app->get_render_process_handler = &GetRenderProcessHandler;
  }

 private:
  static void CEF_CALLBACK OnBeforeCommandLineProcessing(
      cef_app_t*, const cef_string_t*, struct _cef_command_line_t* command_line) {
    ReleaseRecord(command_line);
  }
  static void CEF_CALLBACK OnRegisterCustomSchemes(
      cef_app_t*, cef_scheme_registrar_t* registrar);
  static struct _cef_resource_bundle_handler_t* CEF_CALLBACK
  GetResourceBundleHandler(cef_app_t*) {
    return nullptr;
  }
  static struct _cef_browser_process_handler_t* CEF_CALLBACK
  GetBrowserProcessHandler(cef_app_t*) {
    return nullptr;
  }
  static struct _cef_render_process_handler_t* CEF_CALLBACK
  GetRenderProcessHandler(cef_app_t*) {
    return nullptr;
  }
};

struct LoaderState {
  HMODULE library = nullptr;
  bool initialised = false;
  bool single_process = true;
  CustomSchemeCallback custom_schemes = nullptr;
  ViewerStartCheck start_check = nullptr;
  EngineApp* app = nullptr;
  CefApi api;
};

// Touched on the GUI thread only, but for the scheme callback, which reads
// a value set before the engine starts.
LoaderState& State() {
  static LoaderState state;
  return state;
}

void CEF_CALLBACK EngineApp::OnRegisterCustomSchemes(
    cef_app_t*, cef_scheme_registrar_t* registrar) {
  // The registrar is ours only for this call.
  CefPtr<cef_scheme_registrar_t> held = CefPtr<cef_scheme_registrar_t>::Adopt(registrar);
  GuardCallback([&] {
    if (CustomSchemeCallback callback = State().custom_schemes) callback(registrar);
  });
}

// The first bytes of a file, enough for its headers; empty when it cannot
// be read.
std::string FileHead(const std::wstring& path) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return std::string();
  std::string head(4096, '\0');
  DWORD got = 0;
  if (!ReadFile(file.get(), &head[0], static_cast<DWORD>(head.size()), &got, nullptr)) got = 0;
  head.resize(got);
  return head;
}

}  // namespace

std::wstring EngineLibraryPath(const std::wstring& executable) {
  return FolderOfPath(executable) + L"libcef.dll";
}

CefApi& Cef() { return State().api; }

void SetCustomSchemeCallback(CustomSchemeCallback callback) {
  State().custom_schemes = callback;
}

void SetViewerStartCheck(ViewerStartCheck check) { State().start_check = check; }

void SetSingleProcess(bool single_process) {
  State().single_process = single_process;
}

bool EngineLoaded() { return State().library != nullptr; }

cef_settings_t EngineSettings() { return ViewerEngineSettings(State().single_process); }

bool LoadEngine() {
  LoaderState& state = State();
  if (state.library != nullptr) return true;

  // The engine's code expects floating-point exceptions to be masked.
  _control87(_MCW_EM, _MCW_EM);

  // The engine ships beside the executable, and only that one is loaded:
  // a library of the same name in the working directory or on PATH would
  // be someone else's code. Its companions load from its own folder.
  const std::wstring path = EngineLibraryPath(ExecutablePath());
  HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) {
    const DWORD code = GetLastError();
    // A library built for another machine is told apart by its header.
    const uint16_t machine = code == ERROR_BAD_EXE_FORMAT ? PeMachine(FileHead(path)) : 0;
    throw EOSError(code, LibraryLoadFailure(path, code, machine));
  }
  state.library = library;
  if (!LookUpCefExports(library, state.api)) throw ECefException(WrongLibraryVersion(path));

  cef_settings_t settings = EngineSettings();
  if (state.app == nullptr) state.app = new EngineApp();
  cef_main_args_t args = {GetModuleHandleW(nullptr)};

  // Each call takes a reference to the application object for the engine.
  if (state.api.execute_process(&args, state.app->Pass(), nullptr) >= 0)
    return false;
  // Without some of its files the engine ends at once, with no word of
  // why, or shows the book broken: the publisher is told which is missing.
  const std::wstring folder = path.substr(0, path.size() - wcslen(L"libcef.dll"));
  const std::wstring missing = MissingRuntimeFile(folder);
  if (!missing.empty()) throw ECefException(MissingFileMessage(missing, folder));
  if (state.start_check != nullptr) state.start_check();
  // An engine that did not start would give a window with a blank page and
  // no word of what went wrong: the start-up ends here instead.
  if (!state.api.initialize(&args, &settings, state.app->Pass(), nullptr))
    throw ECefException(L"The browser engine could not be started");
  state.initialised = true;
  return true;
}

void ShutdownEngine() {
  LoaderState& state = State();
  if (state.library != nullptr) {
    if (state.initialised) state.api.shutdown();
    FreeLibrary(state.library);
    state.library = nullptr;
    state.initialised = false;
    state.api = CefApi();
  }
  if (state.app != nullptr) {
    state.app->Release();
    state.app = nullptr;
  }
}
