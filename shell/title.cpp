#include "shell/title.h"

#include <windows.h>

#include "engine/exceptions.h"
#include "scheme/ansi_text.h"
#include "scheme/handles.h"

namespace {

bool EndsFirstLine(char c) { return c == '\r' || c == '\n' || c == '\0'; }

}  // namespace

std::optional<std::wstring> FirstLineOf(const std::string& bytes,
                                        unsigned code_page) {
  std::string text = bytes.substr(0, bytes.find('\0'));
  if (text.empty()) return std::nullopt;
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  return AnsiToWide(line, code_page);
}

std::string ReadFirstLineBytes(const std::wstring& path) {
  // Other programs may keep the file open for writing: we only read it.
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE)
    throw EFOpenError(path, GetLastError());
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  // Only the first line is used: a large file is not read past it.
  while (ReadFile(file.get(), chunk, sizeof(chunk), &got, nullptr) && got > 0) {
    size_t start = bytes.size();
    bytes.append(chunk, got);
    for (size_t i = start; i < bytes.size(); ++i)
      if (EndsFirstLine(bytes[i])) return bytes.substr(0, i + 1);
  }
  return bytes;
}
