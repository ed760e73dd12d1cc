// The program folder and the publication's files in it: its entry page and
// the title file whose first line is the window's caption.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "base/executable.h"

// A folder without its trailing "\", unless that "\" is the first character
// or follows another "\" or a ":", so that a drive root keeps it.
std::wstring ExcludeTrailingSeparator(const std::wstring& folder);

// The program folder with its trailing separator.
std::wstring ProgramFolder();

// The publication's entry page and title file, in the program folder.
std::wstring PublicationPath();
std::wstring TitleFilePath();

// Throws EPublicationNotFound unless the entry page is a file in the
// program folder: without it the window would show nothing, and say
// nothing of why.
void RequirePublication();

// The address the browser is sent to for the entry page at path: the plain
// path, or a file address when the path holds a "#" or a "%", which the
// engine would not take as parts of a plain path.
std::wstring PublicationAddress(const std::wstring& path);

// How much of the title file is read at the most.
const size_t kTitleFileLimit = 64 * 1024;

// The first line of a title file's bytes, as editors write them: a
// byte-order mark (UTF-8, UTF-16 LE, UTF-16 BE) tells the encoding and is
// not shown; without one, UTF-16 is known by its zero bytes (Latin text
// has one in every other byte), and a line that is UTF-8 and holds more
// than ASCII is read as UTF-8, any other in the given code page. On a double-byte code
// page a line is read as UTF-8 only where its UTF-8 reading holds a
// character beyond U+07FF (CJK text does) or the code page cannot read it:
// there, short titles of the code page often happen to be UTF-8 as well
// (one Chinese character in five, one pair in thirty). A line ends at CR,
// LF or CR LF, a zero character ends the text. None when the text holds no
// line at all.
std::optional<std::wstring> FirstLineOf(const std::string& bytes, UINT code_page);

// The caption of a title file that holds no line at all.
const wchar_t kUntitledCaption[] = L"Flipbook Publication";

// The caption a title file's bytes give: their first line; a title file
// without a line (no bytes) is kUntitledCaption; none where the first line
// is empty, which reads as no title file at all: the page's title.
std::optional<std::wstring> CaptionFromTitleFile(const std::string& bytes, UINT code_page);

// Where the first line of a title file's bytes ends, its line end or zero
// character included, in the units of the encoding its byte-order mark
// tells; npos while the bytes hold no line end.
size_t FirstLineEnd(const std::string& bytes);

// A folder's name, with or without its trailing separator: its last part,
// or at a drive root the drive ("C:"); at a share's root the share's name.
std::wstring FolderName(const std::wstring& folder);

// The window's caption: the title file's caption where there is a title
// file (file_caption), whatever the page's title; else the page's title, cut
// to the length a title file's line may have; else, while the page has none,
// the name of the program folder.
std::wstring WindowCaption(const std::optional<std::wstring>& file_caption,
                           const std::wstring& page_title, const std::wstring& program_folder);

// The bytes of the file up to the end of its first line (or its first zero
// character), and no more than kTitleFileLimit; throws EFOpenError when the
// file cannot be opened.
std::string ReadFirstLineBytes(const std::wstring& path);
