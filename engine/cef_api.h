// The table of the engine's functions the viewer calls, and its lookup.
#pragma once

#include <windows.h>

#include "engine/cef_capi.h"
#include "engine/cef_exports.h"

// The exports the viewer calls, looked up when the library is loaded.
struct CefApi {
#define CEF_API_MEMBER(name, member) name##_fn member = nullptr;
  CEF_CALLED_EXPORTS(CEF_API_MEMBER)
#undef CEF_API_MEMBER
};

// Fills api from the library; false, with api untouched, when the library
// lacks any export the loader requires.
inline bool LookUpCefExports(HMODULE library, CefApi& api) {
  static const char* const kNames[] = {
#define CEF_EXPORT_NAME(name, ...) #name,
      CEF_REQUIRED_EXPORTS(CEF_EXPORT_NAME)
#undef CEF_EXPORT_NAME
  };
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == kCefRequiredExportCount,
                "export list");
  for (const char* name : kNames) {
    if (GetProcAddress(library, name) == nullptr) return false;
  }
#define CEF_API_FIND(name, member)                    \
  api.member = reinterpret_cast<name##_fn>(           \
      reinterpret_cast<void*>(GetProcAddress(library, #name)));
  CEF_CALLED_EXPORTS(CEF_API_FIND)
#undef CEF_API_FIND
  return true;
}
