#include "shell/program_folder.h"

#include <algorithm>
#include <vector>

#include "base/ansi_text.h"
#include "base/errors.h"
#include "base/handles.h"

std::wstring ExecutablePath() {
  // Long paths are allowed: grow the buffer until the path fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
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
  if (n >= 2 && folder[n - 1] == L'\\' && folder[n - 2] != L'\\' && folder[n - 2] != L':')
    return folder.substr(0, n - 1);
  return folder;
}

std::wstring ProgramFolder() { return ExtractFilePath(ExecutablePath()); }

namespace {

const wchar_t kPublicationPage[] = L"flipbook.html";

}  // namespace

std::wstring PublicationPath() { return ProgramFolder() + kPublicationPage; }

void RequirePublication() {
  const DWORD attributes = GetFileAttributesW(PublicationPath().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    throw EPublicationNotFound(kPublicationPage, ExcludeTrailingSeparator(ProgramFolder()));
}

std::wstring PublicationAddress(const std::wstring& path) {
  if (path.find_first_of(L"#%") == std::wstring::npos) return path;
  // The engine takes "#" in a plain path for the start of a fragment and
  // decodes "%41": the two are written as escapes in a file address.
  std::wstring address = path.compare(0, 2, L"\\\\") == 0 ? L"file:" : L"file:///";
  for (const wchar_t c : path) {
    if (c == L'\\')
      address += L'/';
    else if (c == L'#')
      address += L"%23";
    else if (c == L'%')
      address += L"%25";
    else
      address += c;
  }
  return address;
}

std::wstring TitleFilePath() { return ProgramFolder() + L"title.dat"; }

std::optional<std::wstring> FirstLineOf(const std::string& bytes, UINT code_page) {
  std::string text = bytes.substr(0, bytes.find('\0'));
  if (text.empty()) return std::nullopt;
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  return AnsiToWide(line, code_page);
}

std::wstring FolderName(const std::wstring& folder) {
  std::wstring path = folder;
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  const size_t cut = path.find_last_of(L'\\');
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring WindowCaption(const std::optional<std::wstring>& file_caption,
                           const std::wstring& page_title, const std::wstring& program_folder) {
  if (file_caption) return *file_caption;
  if (page_title.empty()) return FolderName(program_folder);
  if (page_title.size() <= kTitleFileLimit) return page_title;
  // Cut between two characters, not inside a surrogate pair.
  size_t length = kTitleFileLimit;
  if (IS_HIGH_SURROGATE(page_title[length - 1])) --length;
  return page_title.substr(0, length);
}

std::string ReadFirstLineBytes(const std::wstring& path) {
  // Other programs may keep the file open for writing: we only read it.
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) throw EFOpenError(path, GetLastError());
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  // Only the first line is used: a large file is not read past it, nor past
  // kTitleFileLimit, whatever its first line's length.
  while (bytes.size() < kTitleFileLimit &&
         ReadFile(file.get(), chunk,
                  static_cast<DWORD>(std::min(sizeof(chunk), kTitleFileLimit - bytes.size())),
                  &got, nullptr) &&
         got > 0) {
    size_t start = bytes.size();
    bytes.append(chunk, got);
    const size_t end = bytes.find_first_of(std::string("\r\n\0", 3), start);
    if (end != std::string::npos) return bytes.substr(0, end + 1);
  }
  return bytes;
}
