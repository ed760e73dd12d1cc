// Handing popup addresses to the Windows shell.
#pragma once

#include <windows.h>

#include <string>

// Whether the shell may be given this address, exactly as it would receive
// it. The shell runs whatever an address names, so a page must not reach a
// program through it: web and mail addresses, the viewer's own scheme, the
// empty address and local documents pass; programs, shortcuts and scripts,
// addresses on other machines (UNC paths, file addresses with a host) and
// every other scheme do not. path_ext is the system's PATHEXT list.
bool IsSafeShellTarget(const std::string& address, const std::string& path_ext);

// Opens FileName with the program the system associates with it, with the
// program folder as working directory; owner is the window of the shell's
// messages.
void OpenWithShell(HWND owner, const std::string& FileName, const std::string& Parameters);

// A popup's address, in its ANSI form, to the shell when it is safe; a
// dropped one is simply not opened.
void HandToShell(HWND owner, const std::wstring& url);

// The working directory of shell calls: the program folder without its
// trailing separator, except at a drive root.
std::wstring ShellWorkingDirectory();
