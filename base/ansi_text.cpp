#include "base/ansi_text.h"

#include <climits>

#include "base/errors.h"

namespace {

int CheckedLength(size_t size) {
  if (size > static_cast<size_t>(INT_MAX)) throw EOSError(ERROR_BUFFER_OVERFLOW);
  return static_cast<int>(size);
}

std::string FromWide(const std::wstring& text, UINT code_page) {
  if (text.empty()) return std::string();
  int length = CheckedLength(text.size());
  int n = WideCharToMultiByte(code_page, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) throw EOSError(GetLastError());
  std::string out(static_cast<size_t>(n), '\0');
  n = WideCharToMultiByte(code_page, 0, text.data(), length, &out[0], n, nullptr, nullptr);
  if (n <= 0) throw EOSError(GetLastError());
  out.resize(static_cast<size_t>(n));
  return out;
}

// IsDBCSLeadByteEx is asked with a real code page number, not CP_ACP.
UINT Resolve(UINT code_page) { return code_page == CP_ACP ? GetACP() : code_page; }

// Index of the last character of text that is one of delimiters, stepping
// over double-byte characters whole; npos when there is none.
size_t LastDelimiter(const std::string& text, const char* delimiters, UINT code_page) {
  const UINT cp = Resolve(code_page);
  size_t found = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDBCSLeadByteEx(cp, static_cast<BYTE>(c)) && i + 1 < text.size()) {
      ++i;
      continue;
    }
    for (const char* d = delimiters; *d != '\0'; ++d) {
      if (c == *d) found = i;
    }
  }
  return found;
}

}  // namespace

std::string WideToAnsi(const std::wstring& text, UINT code_page) {
  return FromWide(text, code_page);
}

void AppendAnsiToWide(std::wstring& out, const char* text, size_t length, UINT code_page) {
  if (length == 0) return;
  const int count = CheckedLength(length);
  // No code page makes more UTF-16 units of a text than it has bytes, so
  // one call does: the room is the length, and what is left over goes.
  const size_t at = out.size();
  out.resize(at + length);
  const int n = MultiByteToWideChar(code_page, 0, text, count, &out[at], count);
  if (n <= 0) {
    const DWORD code = GetLastError();
    out.resize(at);
    throw EOSError(code);
  }
  out.resize(at + static_cast<size_t>(n));
}

std::wstring AnsiToWide(const std::string& text, UINT code_page) {
  std::wstring out;
  AppendAnsiToWide(out, text.data(), text.size(), code_page);
  return out;
}

std::string WideToUtf8(const std::wstring& text) { return FromWide(text, CP_UTF8); }

bool EndsWithPathDelimiter(const std::string& path, UINT code_page) {
  return !path.empty() && LastDelimiter(path, "\\", code_page) == path.size() - 1;
}

std::string FileExtension(const std::string& path, UINT code_page) {
  size_t i = LastDelimiter(path, ".\\:", code_page);
  if (i == std::string::npos || path[i] != '.') return std::string();
  return path.substr(i);
}
