#include "shell/popup.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/ansi_text.h"
#include "shell/program_folder.h"

namespace {

// Extensions whose documents are programs, scripts or links to them, on top
// of PATHEXT. The standard PATHEXT entries stay on the list even when the
// variable is empty or changed.
const char* const kRunnable[] = {
    ".com", ".exe", ".bat", ".cmd", ".vbs", ".vbe", ".js",  ".jse", ".wsf",
    ".wsh", ".msc", ".lnk", ".url", ".scf", ".pif", ".scr", ".cpl", ".msi",
    ".msp", ".hta", ".chm", ".jar", ".reg", ".ps1", ".psm1"};

bool IsRunnableExtension(const std::string& ext, const std::string& path_ext) {
  std::string e = AsciiLower(ext);
  for (const char* r : kRunnable)
    if (e == r) return true;
  std::string list = AsciiLower(path_ext);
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

std::string PercentDecoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigitValue(s[i + 1]) >= 0 &&
        HexDigitValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A local path is safe when it names a folder (ends with a separator) or a
// file whose extension runs nothing. A name without extension is not: the
// shell looks for a program of that name with one.
bool IsSafeLocalPath(std::string path, const std::string& path_ext) {
  std::replace(path.begin(), path.end(), '/', '\\');
  if (path.empty()) return false;
  if (path.compare(0, 2, "\\\\") == 0) return false;  // another machine
  size_t rest = 0;
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) &&
      path[1] == ':')
    rest = 2;
  // A colon past the drive names a stream or a device.
  if (path.find(':', rest) != std::string::npos) return false;
  if (path.find_first_of("*?\"<>|") != std::string::npos) return false;
  if (path.back() == '\\') return true;
  std::string name = path.substr(path.rfind('\\') + 1);
  // Windows drops trailing dots and spaces from a file name.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  size_t dot = name.rfind('.');
  if (name.empty() || dot == std::string::npos || dot + 1 == name.size()) return false;
  return !IsRunnableExtension(name.substr(dot), path_ext);
}

// The path a file address names, or false when it names another machine.
bool FileUrlPath(const std::string& rest, std::string& path) {
  std::string p = rest;
  if (p.compare(0, 2, "//") == 0) {
    size_t slash = p.find('/', 2);
    std::string host = p.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!host.empty()) return false;
    p = slash == std::string::npos ? std::string() : p.substr(slash);
  }
  // file:///C:/x and file:/C:/x name C:/x.
  if (p.size() >= 3 && p[0] == '/' && std::isalpha(static_cast<unsigned char>(p[1])) &&
      (p[2] == ':' || p[2] == '|'))
    p.erase(0, 1);
  if (p.size() >= 2 && p[1] == '|') p[1] = ':';
  path = PercentDecoded(p);
  return true;
}

std::string PathExt() {
  char buffer[2048];
  const DWORD n = GetEnvironmentVariableA("PATHEXT", buffer, sizeof(buffer));
  return n > 0 && n < sizeof(buffer) ? std::string(buffer, n) : std::string();
}

}  // namespace

bool IsSafeShellTarget(const std::string& address, const std::string& path_ext) {
  if (address.empty()) return true;
  for (unsigned char c : address)
    if (c < 0x20 || c == 0x7f) return false;
  if (address.front() == ' ' || address.back() == ' ') return false;
  // A scheme is a letter and then letters, digits, "+", "-" or "."; a single
  // letter before the colon is a drive.
  size_t colon = address.find(':');
  bool has_scheme = colon != std::string::npos && colon >= 2 &&
                    std::isalpha(static_cast<unsigned char>(address[0]));
  for (size_t i = 1; has_scheme && i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(address[i]);
    has_scheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
  }
  if (!has_scheme) return IsSafeLocalPath(address, path_ext);
  std::string scheme = AsciiLower(address.substr(0, colon));
  static const char* const kHandedOn[] = {"http", "https", "ftp", "mailto", "tel", "local"};
  for (const char* s : kHandedOn)
    if (scheme == s) return true;
  if (scheme != "file") return false;
  std::string path;
  if (!FileUrlPath(address.substr(colon + 1), path)) return false;
  // Whatever part the shell takes for a query or a fragment, the file it
  // opens must be harmless.
  const std::string candidates[] = {path.substr(0, path.find('?')),
                                    path.substr(0, path.find_first_of("?#"))};
  for (const std::string& candidate : candidates)
    if (!IsSafeLocalPath(candidate, path_ext)) return false;
  return true;
}

std::wstring ShellWorkingDirectory() {
  return ExcludeTrailingSeparator(ProgramFolder());
}

void OpenWithShell(HWND owner, const std::string& FileName, const std::string& Parameters) {
  // The wide call, so that a program folder named outside the ANSI code page
  // still is the working directory; the address keeps its ANSI form.
  const std::wstring file = AnsiToWide(FileName);
  const std::wstring parameters = AnsiToWide(Parameters);
  const std::wstring directory = ShellWorkingDirectory();
  ShellExecuteW(owner, nullptr, file.c_str(), parameters.c_str(), directory.c_str(), SW_SHOW);
}

void HandToShell(HWND owner, const std::wstring& url) {
  const std::string address = WideToAnsi(url);
  // A page must not run programs through the shell; such an address is
  // dropped, and the popup stays cancelled.
  if (IsSafeShellTarget(address, PathExt())) OpenWithShell(owner, address, std::string());
}
