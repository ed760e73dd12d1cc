// The words the viewer reads addresses with: schemes, drives, escapes,
// file: hosts and paths, the local scheme's name, and which addresses may
// reach the shell. Every filter of the viewer reads an address through
// these, so that two of them cannot read one address two ways.
#pragma once

#include <string>

#include "base/ascii.h"

// The viewer's own scheme: local://C/Books/a.txt names C:\Books\a.txt.
extern const wchar_t kLocalScheme[];

// The scheme of an address in lower case: a letter and then letters,
// digits, "+", "-" or "." before the first colon. Empty for an address
// without one; a single letter before the colon is a drive, not a scheme.
std::wstring SchemeOf(const std::wstring& url);
std::string SchemeOf(const std::string& address);

// What follows the scheme's colon; the whole address when it has no scheme.
std::wstring AfterScheme(const std::wstring& url);

// A letter and a colon where a scheme would stand (c:x.pdf, c:\x.pdf).
bool StartsWithDrive(const std::wstring& url);
// A drive and a separator after it (c:\x.pdf, c:/x.pdf): a full path.
bool IsDrivePath(const std::wstring& url);

// The address without its query and fragment.
std::wstring ResourcePart(const std::wstring& url);
// The address without its fragment.
std::wstring WithoutFragment(const std::wstring& url);

// The origin of an address of the web, as a page's referrer names it:
// scheme, "://", host and port, in lower case, without the path
// (http://Example.test:8000/a/b gives http://example.test:8000). Empty for
// an address without a host of its own (file:, data:, about:, local paths).
std::wstring OriginOf(const std::wstring& url);

// How a text's percent escapes are read.
enum class Escapes {
  // As an address holds them: "%XY" with two hex digits is the byte XY;
  // any other "%" stays as it stands.
  kAddress,
  // As the local scheme reads its paths: as kAddress, and "%%" is "%" and
  // "+" a space; a "%" before anything but two hex digits makes the text
  // malformed, and one cut off by the end of the text empties it all.
  kLocalUrl,
};

// bytes with their escapes decoded as mode says, in out; false when the
// text is malformed (only kLocalUrl finds texts malformed).
bool PercentDecode(const std::string& bytes, Escapes mode, std::string& out);

// The address with its escapes decoded and read as UTF-8 (as the engine
// writes them), kAddress-wise; characters above 127 that the address holds
// unescaped stay as they are.
std::wstring Utf8Unescaped(const std::wstring& url);

// An address of the file scheme, taken apart: file://host/path, or a path
// alone (file:/C:/x, file:C:/x). The host ends at the first "/" or "\", as
// the engine and the shell read it; host is empty for this machine's files.
// path is as the address writes it, escapes and all, from its separator on.
template <typename Text>
struct FileUrlParts {
  Text host;  // in lower case
  Text path;
};
FileUrlParts<std::wstring> SplitFileUrl(const std::wstring& after_scheme);
FileUrlParts<std::string> SplitFileUrl(const std::string& after_scheme);

// The host of the file: address of a path on another machine
// (\\server\share\... gives "server"), in lower case; empty for a local
// path.
std::wstring FileHostOf(const std::wstring& path);

// Whether an address of this scheme is handed to the shell as it is, to the
// reader's browser, mail or phone program: http, https, ftp, mailto, tel.
bool IsHandedOnScheme(const std::wstring& scheme);
bool IsHandedOnScheme(const std::string& scheme);

// Whether a page's request to open url elsewhere (a popup, a download) may
// go on to the shell's own filter: from the publication's frames every
// address may; from any other frame (a web page inside the book) only
// those of IsHandedOnScheme, so that no such page reaches a local file
// through the shell.
bool PopupMayLeave(bool from_publication, const std::wstring& url);
