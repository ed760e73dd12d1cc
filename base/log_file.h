// A file a test names in the environment for the program to append lines
// to; a reader's machine names none.
#pragma once

#include <windows.h>

// The file the environment variable names, opened for appending and shared
// with other writers and readers; INVALID_HANDLE_VALUE where the variable
// is unset, too long for a path, or the file cannot be opened.
HANDLE OpenLogFileNamedBy(const wchar_t* variable);
