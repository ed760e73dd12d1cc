// Handing popup addresses to the Windows shell.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// Opens file (an address in the ANSI code page) with the program the system
// associates with it, with parameters, and the program folder as working
// directory; owner is the window of the shell's messages.
void OpenWithShell(HWND owner, const std::string& file, const std::string& parameters);

// What the shell is handed for a target address: a local address as the
// path it names, its query and fragment cut first, since Windows has no
// program for the viewer's own scheme; none when it names no path. Every
// other address as it is.
std::optional<std::wstring> HandedOnTarget(const std::wstring& url);

// The full path a local address names, for the page guard: a local: or
// file: address (its query and fragment cut first), a plain path read from
// the program folder as the shell would read it; empty for any other
// address, and for one that names no path.
std::wstring LocalPathOf(const std::wstring& url);

// A popup's address to the shell when it is safe; a dropped one is simply
// not opened.
void HandToShell(HWND owner, const std::wstring& url);

// The working directory of shell calls: the program folder without its
// trailing separator, except at a drive root.
std::wstring ShellWorkingDirectory();
