#include "shell/popup.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "base/address.h"
#include "base/ansi_text.h"
#include "base/errors.h"
#include "base/file_kind.h"
#include "policy/shell_filter.h"
#include "scheme/local_url.h"
#include "shell/program_folder.h"

namespace {

std::string PathExt() {
  char buffer[2048];
  const DWORD n = GetEnvironmentVariableA("PATHEXT", buffer, sizeof(buffer));
  return n > 0 && n < sizeof(buffer) ? std::string(buffer, n) : std::string();
}

bool IsFolderW(const std::wstring& path) { return FileKindOf(path) == FileKind::kFolder; }

// A relative path names what it names from the shell's working directory:
// the program folder.
bool IsExistingFolder(const std::string& path) {
  return IsFolderW(ResolvedLocalPath(AnsiToWide(path), ProgramFolder()));
}

}  // namespace

std::wstring ShellWorkingDirectory() { return ExcludeTrailingSeparator(ProgramFolder()); }

void OpenWithShell(HWND owner, const std::string& file, const std::string& parameters) {
  // The wide call, so that a program folder named outside the ANSI code page
  // still is the working directory; the address keeps its ANSI form.
  const std::wstring wide_file = AnsiToWide(file);
  const std::wstring wide_parameters = AnsiToWide(parameters);
  const std::wstring directory = ShellWorkingDirectory();
  ShellExecuteW(owner, nullptr, wide_file.c_str(), wide_parameters.c_str(), directory.c_str(),
                SW_SHOW);
}

std::optional<std::wstring> HandedOnTarget(const std::wstring& url) {
  if (SchemeOf(url) != kLocalScheme) return url;
  // Cut before decoding: an escaped "?" or "#" belongs to the name.
  std::wstring path;
  try {
    path = FilePathFromLocalUrl(url.substr(0, url.find_first_of(L"?#")));
  } catch (const EConvertError&) {
    return std::nullopt;
  }
  if (path.empty()) return std::nullopt;
  return path;
}

std::wstring LocalPathOf(const std::wstring& url) {
  const std::wstring scheme = SchemeOf(url);
  std::wstring path;
  if (scheme == kLocalScheme) {
    path = HandedOnTarget(url).value_or(std::wstring());
  } else if (scheme == L"file") {
    const FileUrlParts<std::wstring> parts = SplitFileUrl(ResourcePart(AfterScheme(url)));
    path = Utf8Unescaped(parts.path);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    // file:///C:/x names C:\x; file://server/share/x a file on a share.
    if (parts.host.empty() && path.size() >= 3 && path[0] == L'\\' && StartsWithDrive(path.substr(1)))
      path.erase(0, 1);
    else if (!parts.host.empty())
      path = L"\\\\" + parts.host + path;
  } else if (scheme.empty()) {
    path = url;
  }
  return path.empty() ? path : ResolvedLocalPath(path, ProgramFolder());
}

void HandToShell(HWND owner, const std::wstring& url) {
  const std::optional<std::wstring> handed_on = HandedOnTarget(url);
  if (!handed_on) return;
  const std::string address = ShellAddress(*handed_on);
  // A page must not run programs through the shell; such an address is
  // dropped, and the popup stays cancelled.
  if (!IsSafeShellTarget(address, PathExt(), &IsExistingFolder)) return;
  // A folder goes as its absolute path with a separator at the end: a bare
  // "Chapters" would be the shell's to complete, and it completes a name
  // without a type to a program of that name (Chapters.exe) before it
  // thinks of a folder.
  const std::string target = ShellTarget(address, ProgramFolder(), &IsFolderW);
  if (!target.empty() || address.empty()) OpenWithShell(owner, target, std::string());
}
