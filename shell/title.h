// The window caption from the publication's title file.
#pragma once

#include <optional>
#include <string>

// The first line of a title file's bytes, read as text of the given code
// page: a line ends at CR, LF or CR LF, a zero byte ends the text, and no
// byte-order mark is recognised. None when the text holds no line at all.
std::optional<std::wstring> FirstLineOf(const std::string& bytes,
                                        unsigned code_page);

// The bytes of the file up to the end of its first line (or its first zero
// byte); throws EFOpenError when the file cannot be opened.
std::string ReadFirstLineBytes(const std::wstring& path);
