// The MIME type of a served file, from the extension's key under
// HKEY_CLASSES_ROOT ("Content Type"); where the registry has none, the
// common web types from a table of the viewer's; else
// application/octet-stream. The answers for extensions that have a key are
// remembered, and forgotten whenever the classes change, so that a type
// installed while the viewer runs is seen.
#pragma once

#include <windows.h>

#include <string>

// path's MIME type by its extension; throws for a "Content Type" that is
// not a string. Safe on any thread.
std::string LookUpMimeType(const std::string& path, UINT code_page = CP_ACP);

// The type of a file a web book is made of (".html", ".webm", ".woff2",
// ".pdf"...), by its extension in any case; empty for any other.
std::string CommonWebType(const std::string& extension);

// Whether answers are being remembered: the classes are watched.
bool MimeTypesAreWatched();
