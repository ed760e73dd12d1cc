#include "policy/shell_filter.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/address.h"
#include "base/ansi_text.h"

namespace {

// The types of local file the shell may open: documents, pictures, sound,
// video and archives, which open in a program that shows them. Everything
// else is refused, however harmless it may look: a list of what to refuse
// always misses the next type that runs code.
const char* const kDocumentTypes[] = {
    "pdf",  "txt",  "rtf",  "csv",  "htm",  "html", "xml",  "epub", "jpg",  "jpeg", "png",
    "gif",  "bmp",  "tif",  "tiff", "webp", "svg",  "ico",  "mp3",  "wav",  "wma",  "m4a",
    "aac",  "flac", "ogg",  "oga",  "opus", "mp4",  "m4v",  "mov",  "avi",  "wmv",  "mkv",
    "webm", "ogv",  "doc",  "docx", "xls",  "xlsx", "ppt",  "pptx", "pps",  "ppsx", "odt",
    "ods",  "odp",  "zip"};

bool IsDocumentType(const std::string& extension) {
  const std::string e = AsciiLower(extension);
  for (const char* t : kDocumentTypes)
    if (e == t) return true;
  return false;
}

// PATHEXT lists the types the system runs; a document type on it runs too.
bool IsInPathExt(const std::string& extension, const std::string& path_ext) {
  const std::string e = "." + AsciiLower(extension);
  const std::string list = AsciiLower(path_ext);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    if (!item.empty() && item == e) return true;
    start = end + 1;
  }
  return false;
}

// A local path, as the shell would open it: a folder, or a document. The
// shell cuts a name at a control character and expands %VARIABLES%, so a
// path holding either is not what it seems.
bool IsSafeLocalPath(std::string path, const std::string& path_ext, const FolderTest& is_folder) {
  std::replace(path.begin(), path.end(), '/', '\\');
  if (path.empty()) return false;
  for (const char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == '%') return false;
  if (path.compare(0, 2, "\\\\") == 0) return false;  // another machine
  size_t rest = 0;
  if (path.size() >= 2 && path[1] == ':') rest = 2;
  // A colon past the drive names a stream or a device.
  if (path.find(':', rest) != std::string::npos) return false;
  if (path.find_first_of("*?\"<>|") != std::string::npos) return false;
  if (is_folder(path)) return true;
  std::string name = path.substr(path.rfind('\\') + 1);
  // Windows drops trailing dots and spaces from a file name.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  // A name without a type is no document: the shell looks for a program of
  // that name.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  // Where a "#" stays in the name, the type ends there: what follows is the
  // fragment the address meant (no registered type holds a "#").
  const std::string extension = name.substr(dot + 1, name.find('#', dot) - dot - 1);
  return IsDocumentType(extension) && !IsInPathExt(extension, path_ext);
}

// The path a file address names, or false when it names another machine.
bool FileUrlPath(const std::string& rest, std::string& path) {
  const FileUrlParts<std::string> parts = SplitFileUrl(rest);
  if (!parts.host.empty()) return false;
  // file://\x: where the engine reads this machine, the shell may read a
  // share.
  if (rest.compare(0, 3, "//\\") == 0) return false;
  std::string p = parts.path;
  // file:///C:/x and file:/C:/x name C:/x.
  if (p.size() >= 3 && p[0] == '/' && std::isalpha(static_cast<unsigned char>(p[1])) &&
      (p[2] == ':' || p[2] == '|'))
    p.erase(0, 1);
  if (p.size() >= 2 && p[1] == '|') p[1] = ':';
  PercentDecode(p, Escapes::kAddress, path);
  return true;
}

}  // namespace

std::string ShellAddress(const std::wstring& url, UINT code_page) {
  if (!IsHandedOnScheme(SchemeOf(url))) return WideToAnsi(url, code_page);
  // A program started for the address gets it on its command line, in
  // quotes: nothing in it may end the quotes or start another argument.
  // Control characters stay as they are, for IsSafeShellTarget to refuse.
  static const char kHex[] = "0123456789ABCDEF";
  const std::string bytes = WideToUtf8(url);
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const bool control = c < 0x20 || c == 0x7F;
    const bool escape = c == '%' && i + 2 < bytes.size() && HexDigitValue(bytes[i + 1]) >= 0 &&
                        HexDigitValue(bytes[i + 2]) >= 0;
    const bool plain = c > 0x20 && c < 0x7F && std::strchr("\"<>^`|{}\\%", c) == nullptr;
    if (control || escape || plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

bool IsSafeShellTarget(const std::string& address, const std::string& path_ext,
                       const FolderTest& is_folder) {
  if (address.empty()) return true;
  // Longer than any address the system takes: and Wine's shell fails on
  // long addresses in the caller's own process.
  if (address.size() > kMaxShellAddress) return false;
  for (const unsigned char c : address)
    if (c < 0x20 || c == 0x7F) return false;
  if (address.front() == ' ' || address.back() == ' ') return false;
  const std::string scheme = SchemeOf(address);
  if (scheme.empty()) return IsSafeLocalPath(address, path_ext, is_folder);
  if (IsHandedOnScheme(scheme)) return true;
  if (scheme != "file") return false;
  std::string path;
  if (!FileUrlPath(address.substr(scheme.size() + 1), path)) return false;
  // Whatever part the shell takes for a query or a fragment, the file it
  // opens must be harmless.
  const std::string candidates[] = {path.substr(0, path.find('?')),
                                    path.substr(0, path.find_first_of("?#"))};
  for (const std::string& candidate : candidates)
    if (!IsSafeLocalPath(candidate, path_ext, is_folder)) return false;
  return true;
}

std::wstring ResolvedLocalPath(const std::wstring& path, const std::wstring& program_folder) {
  std::wstring p = path;
  std::replace(p.begin(), p.end(), L'/', L'\\');
  const bool drive = p.size() >= 2 && p[1] == L':';
  const bool program_drive = program_folder.size() >= 2 && program_folder[1] == L':';
  std::wstring full;
  if (drive && p.size() >= 3 && p[2] == L'\\') {
    full = p;
  } else if (p.compare(0, 2, L"\\\\") == 0) {
    full = p;
  } else if (!p.empty() && p[0] == L'\\') {
    // The root of the program folder's drive (or share).
    std::wstring root = program_drive ? program_folder.substr(0, 2) : std::wstring();
    if (!program_drive && program_folder.compare(0, 2, L"\\\\") == 0) {
      const size_t server = program_folder.find(L'\\', 2);
      const size_t share = server == std::wstring::npos ? server : program_folder.find(L'\\', server + 1);
      root = program_folder.substr(0, share);
    }
    full = root + p;
  } else if (drive) {
    // "D:name" is relative to that drive's current folder: the program
    // folder on its own drive, the root on any other.
    const bool same = program_drive && (p[0] | 0x20) == (program_folder[0] | 0x20);
    full = same ? program_folder + p.substr(2) : p.substr(0, 2) + L"\\" + p.substr(2);
  } else {
    full = program_folder + p;
  }
  // "." and ".." and what Windows drops from a name's end, as the system
  // reads them; nothing is looked up for an absolute path.
  const DWORD n = GetFullPathNameW(full.c_str(), 0, nullptr, nullptr);
  if (n == 0) return full;
  std::wstring normal(n, L'\0');
  const DWORD got = GetFullPathNameW(full.c_str(), n, &normal[0], nullptr);
  if (got == 0 || got >= n) return full;
  normal.resize(got);
  return normal;
}

std::string ShellTarget(const std::string& address, const std::wstring& program_folder,
                        const WideFolderTest& is_folder) {
  std::string path;
  const std::string scheme = SchemeOf(address);
  if (scheme.empty()) {
    path = address;
  } else if (scheme != "file" || !FileUrlPath(address.substr(scheme.size() + 1), path) ||
             path.find_first_of("?#") != std::string::npos) {
    // Not a local path, or one whose query or fragment is the shell's to read.
    return address;
  }
  if (path.empty()) return address;
  std::wstring folder = ResolvedLocalPath(AnsiToWide(path), program_folder);
  // Asked without its separator, but for a root ("C:\\").
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  if (!is_folder(folder)) return address;
  if (folder.back() != L'\\') folder += L'\\';
  const std::string target = WideToAnsi(folder);
  // A folder the code page cannot write is no path to hand on.
  return AnsiToWide(target) == folder ? target : std::string();
}
