// From a local URL (local://C/Books/a.txt) to a Windows path (C:\Books\a.txt).
#pragma once

#include <windows.h>

#include <string>

// The path a local URL names, empty for other shapes; EConvertError on "%" before non-hex.
std::wstring FilePathFromLocalUrl(const std::wstring& url, UINT code_page = CP_ACP);

// text in the code page, "%XY", "%%" and "+" decoded; EConvertError on "%" before non-hex.
std::string DecodePercentEscapes(const std::wstring& text, UINT code_page = CP_ACP);

// Whether the file system may be given path (8-bit, in the code page) at
// all. Not when it holds a NUL (the system would see the path cut there),
// begins with two separators (a share on another machine, which would be
// sent the user's credentials), or its last part is a device name (CON,
// PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, COM and LPT with a superscript
// digit, CONIN$, CONOUT$; in any case, with or without an extension, also
// with spaces or dots before the extension).
bool IsServablePath(const std::string& path, UINT code_page = CP_ACP);
// The same for a UTF-16 path, given to the system's wide calls.
bool IsServablePath(const std::wstring& path);

// Whether every character of text survives the code page both ways: no
// substitute, no best fit. Paths it holds are served through the 8-bit
// calls, the others through the wide ones.
bool CodePageHolds(const std::wstring& text, UINT code_page = CP_ACP);
