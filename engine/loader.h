// Loading, starting and stopping the browser engine (libcef.dll).
#pragma once

#include <string>

#include "engine/cef_capi.h"

// The exports the viewer calls, looked up when the library is loaded.
struct CefApi {
  cef_execute_process_fn execute_process = nullptr;
  cef_initialize_fn initialize = nullptr;
  cef_shutdown_fn shutdown = nullptr;
  cef_do_message_loop_work_fn do_message_loop_work = nullptr;
  cef_register_scheme_handler_factory_fn register_scheme_handler_factory =
      nullptr;
  cef_browser_host_create_browser_sync_fn create_browser_sync = nullptr;
  cef_string_userfree_utf16_free_fn string_userfree_free = nullptr;
  cef_string_utf16_clear_fn string_clear = nullptr;
  cef_string_multimap_alloc_fn multimap_alloc = nullptr;
  cef_string_multimap_size_fn multimap_size = nullptr;
  cef_string_multimap_key_fn multimap_key = nullptr;
  cef_string_multimap_value_fn multimap_value = nullptr;
  cef_string_multimap_append_fn multimap_append = nullptr;
  cef_string_multimap_free_fn multimap_free = nullptr;
};

// The loaded library's functions. Tests that drive engine-facing code
// without a library fill in the ones they need.
CefApi& Cef();

// Called by the engine, in every process, for the custom schemes.
using CustomSchemeCallback = void (*)(cef_scheme_registrar_t* registrar);

void SetCustomSchemeCallback(CustomSchemeCallback callback);
// Run in the viewer once the engine has said it is no sub-process, before
// cef_initialize; what it throws ends the start-up there.
using ViewerStartCheck = void (*)();
void SetViewerStartCheck(ViewerStartCheck check);
// The loader's default is a single process; the viewer turns that off.
void SetSingleProcess(bool single_process);

// Loads and starts the engine. True in the viewer once the engine is
// initialised (also when it was loaded before); false in a sub-process once
// the engine has finished running it. Throws EOSError when the library cannot
// be loaded, and ECefException when it lacks an export or the engine does
// not start.
bool LoadEngine();

bool EngineLoaded();

// The engine library loaded for the executable at this full path: the one
// beside it, never one found through the search path.
std::wstring EngineLibraryPath(const std::wstring& executable);

// The settings record handed to cef_initialize.
cef_settings_t EngineSettings();

// At process end: cef_shutdown if cef_initialize ran, then the library is
// unloaded.
void ShutdownEngine();
