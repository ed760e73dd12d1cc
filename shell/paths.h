// The program folder, taken from the executable's own path.
#pragma once

#include <string>

// The executable's full path.
std::wstring ExecutablePath();

// The path up to and including its last "\" or ":" (empty when it has none).
std::wstring ExtractFilePath(const std::wstring& path);

// A folder without its trailing "\", unless that "\" is the first character
// or follows another "\" or a ":", so that a drive root keeps it.
std::wstring ExcludeTrailingSeparator(const std::wstring& folder);

// The program folder with its trailing separator: where the publication and
// its title file lie.
std::wstring ProgramFolder();
