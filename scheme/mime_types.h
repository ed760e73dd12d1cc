// The MIME type of a served file, from the extension's key under
// HKEY_CLASSES_ROOT ("Content Type"). The answers for extensions that have
// a key are remembered, and forgotten whenever the classes change, so that
// a type installed while the viewer runs is seen.
#pragma once

#include <windows.h>

#include <string>

// path's MIME type by its extension; throws for a "Content Type" that is
// not a string. Safe on any thread.
std::string LookUpMimeType(const std::string& path, UINT code_page = CP_ACP);

// Whether answers are being remembered: the classes are watched.
bool MimeTypesAreWatched();
