#include "shell/program_folder.h"

#include <algorithm>
#include <vector>

#include "base/ansi_text.h"
#include "base/errors.h"
#include "base/file_kind.h"
#include "base/handles.h"

std::wstring ExcludeTrailingSeparator(const std::wstring& folder) {
  size_t n = folder.size();
  if (n >= 2 && folder[n - 1] == L'\\' && folder[n - 2] != L'\\' && folder[n - 2] != L':')
    return folder.substr(0, n - 1);
  return folder;
}

std::wstring ProgramFolder() { return FolderOfPath(ExecutablePath()); }

namespace {

const wchar_t kPublicationPage[] = L"flipbook.html";

}  // namespace

std::wstring PublicationPath() { return ProgramFolder() + kPublicationPage; }

void RequirePublication() {
  if (FileKindOf(PublicationPath()) != FileKind::kFile)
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

namespace {

enum class Encoding { kBytes, kUtf8Marked, kUtf16Le, kUtf16Be };

const char kUtf8Mark[] = "\xEF\xBB\xBF";
const char kUtf16LeMark[] = "\xFF\xFE";
const char kUtf16BeMark[] = "\xFE\xFF";

// How many bytes of an unmarked file tell whether it is UTF-16.
const size_t kUtf16Sample = 512;

// UTF-16 without a mark, known by its zero bytes: text of Latin letters
// saved so has a zero in every other byte, the high half of each unit.
// Counted over the units before the first zero unit: where at least two
// and more than half of them have a zero in one half, and none has one in
// the other, that half is the high one. Text in a code page or in UTF-8 has no zero before its end (a
// zero ends it), so it is never taken for UTF-16; UTF-16 of other scripts
// has no zero bytes, and needs its mark.
Encoding UnmarkedEncodingOf(const std::string& bytes) {
  size_t units = 0, zero_high_le = 0, zero_high_be = 0;
  for (size_t i = 0; i + 1 < bytes.size() && i < kUtf16Sample; i += 2, ++units) {
    const bool first_zero = bytes[i] == '\0', second_zero = bytes[i + 1] == '\0';
    if (first_zero && second_zero) break;
    if (second_zero) ++zero_high_le;
    if (first_zero) ++zero_high_be;
  }
  if (zero_high_le >= 2 && zero_high_le * 2 > units && zero_high_be == 0)
    return Encoding::kUtf16Le;
  if (zero_high_be >= 2 && zero_high_be * 2 > units && zero_high_le == 0)
    return Encoding::kUtf16Be;
  return Encoding::kBytes;
}

// The encoding a byte-order mark tells, and the mark's length; without a
// mark, UTF-16 where its zero bytes tell it.
Encoding EncodingOf(const std::string& bytes, size_t* mark) {
  if (bytes.compare(0, 3, kUtf8Mark) == 0) {
    *mark = 3;
    return Encoding::kUtf8Marked;
  }
  *mark = 2;
  if (bytes.compare(0, 2, kUtf16LeMark) == 0) return Encoding::kUtf16Le;
  if (bytes.compare(0, 2, kUtf16BeMark) == 0) return Encoding::kUtf16Be;
  *mark = 0;
  return UnmarkedEncodingOf(bytes);
}

bool EndsText(wchar_t c) { return c == L'\0' || c == L'\r' || c == L'\n'; }

// The UTF-16 units after the mark, as far as whole units go.
std::wstring Utf16Units(const std::string& bytes, size_t from, bool big_endian) {
  std::wstring units;
  for (size_t i = from; i + 1 < bytes.size(); i += 2) {
    const unsigned first = static_cast<unsigned char>(bytes[i]);
    const unsigned second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<wchar_t>(big_endian ? first << 8 | second : second << 8 | first));
  }
  return units;
}

// The UTF-8 reading of text; none when text is no UTF-8.
std::optional<std::wstring> Utf8Reading(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      &wide[0], n);
  return wide;
}

bool CodePageReads(const std::string& text, UINT code_page) {
  return text.empty() || MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(),
                                             static_cast<int>(text.size()), nullptr, 0) > 0;
}

bool IsDoubleByte(UINT code_page) {
  CPINFO info;
  return GetCPInfo(code_page, &info) && info.MaxCharSize > 1;
}

// A line without a mark: UTF-8 where nothing else is likely, else the
// code page.
std::wstring UnmarkedLine(const std::string& line, UINT code_page) {
  const bool ascii = std::all_of(line.begin(), line.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::optional<std::wstring> utf8 = ascii ? std::nullopt : Utf8Reading(line);
  if (utf8) {
    const bool beyond_two_bytes =
        std::any_of(utf8->begin(), utf8->end(), [](wchar_t c) { return c > 0x7FF; });
    if (!IsDoubleByte(code_page) || beyond_two_bytes || !CodePageReads(line, code_page))
      return *utf8;
  }
  return AnsiToWide(line, code_page);
}

}  // namespace

size_t FirstLineEnd(const std::string& bytes) {
  size_t mark = 0;
  const Encoding encoding = EncodingOf(bytes, &mark);
  if (encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be) {
    const std::wstring units = Utf16Units(bytes, mark, encoding == Encoding::kUtf16Be);
    const size_t end = std::find_if(units.begin(), units.end(), EndsText) - units.begin();
    return end == units.size() ? std::string::npos : mark + 2 * (end + 1);
  }
  const size_t end = bytes.find_first_of(std::string("\r\n\0", 3), mark);
  return end == std::string::npos ? end : end + 1;
}

std::optional<std::wstring> FirstLineOf(const std::string& bytes, UINT code_page) {
  size_t mark = 0;
  const Encoding encoding = EncodingOf(bytes, &mark);
  std::wstring text;
  if (encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be) {
    text = Utf16Units(bytes, mark, encoding == Encoding::kUtf16Be);
    text = text.substr(0, text.find(L'\0'));
    if (text.empty()) return std::nullopt;
    return text.substr(0, text.find_first_of(L"\r\n"));
  }
  std::string rest = bytes.substr(mark);
  rest = rest.substr(0, rest.find('\0'));
  if (rest.empty()) return std::nullopt;
  const std::string line = rest.substr(0, rest.find_first_of("\r\n"));
  if (encoding == Encoding::kUtf8Marked) {
    // A marked line that is no UTF-8 is shown as the system reads UTF-8.
    return Utf8Reading(line).value_or(AnsiToWide(line, CP_UTF8));
  }
  return UnmarkedLine(line, code_page);
}

std::optional<std::wstring> CaptionFromTitleFile(const std::string& bytes, UINT code_page) {
  const std::optional<std::wstring> line = FirstLineOf(bytes, code_page);
  if (!line) return std::wstring(kUntitledCaption);
  if (line->empty()) return std::nullopt;
  return line;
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
    bytes.append(chunk, got);
    const size_t end = FirstLineEnd(bytes);
    if (end != std::string::npos) return bytes.substr(0, end);
  }
  return bytes;
}
