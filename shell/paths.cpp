#include "shell/paths.h"

#include <windows.h>

#include <vector>

std::wstring ExecutablePath() {
  // Long paths are allowed: grow the buffer until the path fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(),
                                 static_cast<DWORD>(buffer.size()));
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring ExtractFilePath(const std::wstring& path) {
  size_t cut = path.find_last_of(L"\\:");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

std::wstring ExcludeTrailingSeparator(const std::wstring& folder) {
  size_t n = folder.size();
  if (n >= 2 && folder[n - 1] == L'\\' && folder[n - 2] != L'\\' &&
      folder[n - 2] != L':')
    return folder.substr(0, n - 1);
  return folder;
}

std::wstring ProgramFolder() { return ExtractFilePath(ExecutablePath()); }
