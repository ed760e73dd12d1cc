// ASCII by the byte or the UTF-16 unit, whatever the code page: what
// addresses, header names and file types are compared in.
#pragma once

#include <string>

// The ASCII letters A to Z as a to z; every other character as it is.
wchar_t AsciiLower(wchar_t c);
std::wstring AsciiLower(std::wstring text);
std::string AsciiLower(std::string text);

// The value of a hexadecimal digit (0-9, A-F, a-f); -1 for any other.
int HexDigitValue(char c);
int HexDigitValue(wchar_t c);
