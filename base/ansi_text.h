// 8-bit text: paths, addresses, status texts, MIME types and page lines in
// an ANSI code page, converted to and from UTF-16 by the system's ANSI
// conversion with no flags, so that a character the code page lacks becomes
// the system's substitute. The code page is a parameter so that tests can
// choose 1252 or 936 whatever the system's own is.
#pragma once

#include <windows.h>

#include <string>

// text in the code page; throws EOSError when the system cannot convert.
std::string WideToAnsi(const std::wstring& text, UINT code_page = CP_ACP);

// The UTF-16 text of 8-bit text in the code page; throws EOSError.
std::wstring AnsiToWide(const std::string& text, UINT code_page = CP_ACP);
// The same, appended to out: for a buffer used again and again.
void AppendAnsiToWide(std::wstring& out, const char* text, size_t length, UINT code_page);

// text as UTF-8 without a byte-order mark; throws EOSError.
std::string WideToUtf8(const std::wstring& text);

// True when the last character of path is a backslash; the second byte of a
// double-byte character (0x5C in many of them) does not count.
bool EndsWithPathDelimiter(const std::string& path, UINT code_page = CP_ACP);

// The end of path from its last "." on, dot included, when no backslash or
// colon follows that dot; otherwise empty. Double-byte aware like
// EndsWithPathDelimiter.
std::string FileExtension(const std::string& path, UINT code_page = CP_ACP);
