// From a local URL (local://C/Books/a.txt) to a Windows path (C:\Books\a.txt).
#pragma once

#include <windows.h>

#include <string>

// The path a local URL names, empty for other shapes; EConvertError on "%" before non-hex.
std::wstring FilePathFromLocalUrl(const std::wstring& url, UINT code_page = CP_ACP);

// text in the code page, "%XY", "%%" and "+" decoded; EConvertError on "%" before non-hex.
std::string DecodePercentEscapes(const std::wstring& text, UINT code_page = CP_ACP);
