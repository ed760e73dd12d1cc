// Loading, starting and stopping the browser engine (libcef.dll).
#pragma once

#include <string>

#include "engine/cef_api.h"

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
