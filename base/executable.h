// Where the running program lies.
#pragma once

#include <string>

// The executable's full path.
std::wstring ExecutablePath();

// The folder a path lies in: the path up to and including its last "\" or
// ":" (empty when it has none).
std::wstring FolderOfPath(const std::wstring& path);
