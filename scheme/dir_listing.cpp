#include "scheme/dir_listing.h"

#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "base/ansi_text.h"
#include "base/handles.h"

namespace {

void ReadLocaleText(LCTYPE type, std::wstring& into) {
  int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, nullptr, 0);
  if (n <= 0) return;
  std::wstring text(static_cast<size_t>(n), L'\0');
  n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, &text[0], n);
  if (n <= 0) return;
  text.resize(static_cast<size_t>(n - 1));  // n counts the terminator
  into = text;
}

void ReadLocaleFlag(LCTYPE type, bool& into) {
  std::wstring text;
  ReadLocaleText(type, text);
  if (!text.empty()) into = text != L"0";
}

std::wstring Number(unsigned value, size_t min_digits) {
  std::wstring digits = std::to_wstring(value);
  if (digits.size() < min_digits) digits.insert(0, min_digits - digits.size(), L'0');
  return digits;
}

// Windows short date patterns: d dd ddd dddd, M MM MMM MMMM, y yy yyyy, g
// (era, left out), text in single quotes, and "/" for the date separator.
std::wstring FormatShortDate(const SYSTEMTIME& t, const RegionalSettings& s) {
  const std::wstring& f = s.short_date;
  const bool month_ok = t.wMonth >= 1 && t.wMonth <= 12;
  const bool day_ok = t.wDayOfWeek <= 6;
  std::wstring out;
  size_t i = 0;
  while (i < f.size()) {
    const wchar_t c = f[i];
    if (c == L'\'') {
      for (++i; i < f.size(); ++i) {
        if (f[i] == L'\'') {
          if (i + 1 < f.size() && f[i + 1] == L'\'') {
            out += L'\'';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        out += f[i];
      }
      continue;
    }
    size_t run = 1;
    while (i + run < f.size() && f[i + run] == c) ++run;
    switch (c) {
      case L'd':
        if (run <= 2)
          out += Number(t.wDay, run);
        else if (day_ok)
          out += run == 3 ? s.short_day_names[t.wDayOfWeek] : s.day_names[t.wDayOfWeek];
        break;
      case L'M':
        if (run <= 2)
          out += Number(t.wMonth, run);
        else if (month_ok)
          out += run == 3 ? s.short_month_names[t.wMonth - 1] : s.month_names[t.wMonth - 1];
        break;
      case L'y':
        out += run <= 2 ? Number(t.wYear % 100, run) : Number(t.wYear, 4);
        break;
      case L'g':
        break;
      case L'/':
        for (size_t k = 0; k < run; ++k) out += s.date_separator;
        break;
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

std::wstring FormatLongTime(const SYSTEMTIME& t, const RegionalSettings& s) {
  unsigned hour = t.wHour;
  if (!s.clock24) {
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  std::wstring time = Number(hour, s.hour_leading_zero ? 2 : 1) + s.time_separator +
                      Number(t.wMinute, 2) + s.time_separator + Number(t.wSecond, 2);
  if (s.clock24) return time;
  const std::wstring& designator = t.wHour < 12 ? s.am : s.pm;
  if (designator.empty()) return time;
  return s.designator_before ? designator + L" " + time : time + L" " + designator;
}

// The link of a row goes back through FilePathFromLocalUrl, which decodes
// "%" and "+", while the browser takes "#" and "?" as fragment and query:
// these four are percent-encoded so that the link names the entry again.
// They are ASCII below 0x40 and so never the second byte of a double-byte
// character, but those are stepped over all the same.
std::string LinkTarget(const std::string& script_text, UINT code_page) {
  const UINT cp = code_page == CP_ACP ? GetACP() : code_page;
  std::string out;
  out.reserve(script_text.size());
  for (size_t i = 0; i < script_text.size(); ++i) {
    const char c = script_text[i];
    if (IsDBCSLeadByteEx(cp, static_cast<BYTE>(c)) && i + 1 < script_text.size()) {
      out += c;
      out += script_text[++i];
      continue;
    }
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '#':
        out += "%23";
        break;
      case '?':
        out += "%3F";
        break;
      case '+':
        out += "%2B";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

unsigned char AsciiUpper(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

}  // namespace

RegionalSettings ReadRegionalSettings() {
  RegionalSettings s;
  ReadLocaleText(LOCALE_SDECIMAL, s.decimal_separator);
  ReadLocaleText(LOCALE_SSHORTDATE, s.short_date);
  ReadLocaleText(LOCALE_SDATE, s.date_separator);
  ReadLocaleText(LOCALE_STIME, s.time_separator);
  ReadLocaleFlag(LOCALE_ITIME, s.clock24);
  ReadLocaleFlag(LOCALE_ITLZERO, s.hour_leading_zero);
  ReadLocaleText(LOCALE_S1159, s.am);
  ReadLocaleText(LOCALE_S2359, s.pm);
  ReadLocaleFlag(LOCALE_ITIMEMARKPOSN, s.designator_before);
  for (int m = 0; m < 12; ++m) {
    ReadLocaleText(LOCALE_SMONTHNAME1 + m, s.month_names[m]);
    ReadLocaleText(LOCALE_SABBREVMONTHNAME1 + m, s.short_month_names[m]);
  }
  // The locale counts days from Monday, SYSTEMTIME from Sunday.
  for (int d = 0; d < 7; ++d) {
    ReadLocaleText(LOCALE_SDAYNAME1 + (d + 6) % 7, s.day_names[d]);
    ReadLocaleText(LOCALE_SABBREVDAYNAME1 + (d + 6) % 7, s.short_day_names[d]);
  }
  return s;
}

std::string SizeText(int64_t size, const RegionalSettings& settings, UINT code_page) {
  if (size < 1024) return std::to_string(size) + " B";
  static const struct {
    uint64_t bound;
    const char* unit;
  } kRows[] = {{1ull << 20, " kB"},
               {1ull << 30, " MB"},
               {1ull << 40, " GB"},
               {1ull << 50, " TB"},
               {1ull << 60, " PB"}};
  const uint64_t s = static_cast<uint64_t>(size);
  uint64_t divisor = 1024;
  for (const auto& row : kRows) {
    if (s < row.bound) {
      // Integer tenths, exact and half up: the divisor is a power of two and
      // 10 * s stays below 2^64 for every s under 2^60.
      const uint64_t tenths = (s * 10 + divisor / 2) / divisor;
      return std::to_string(tenths / 10) + WideToAnsi(settings.decimal_separator, code_page) +
             std::to_string(tenths % 10) + row.unit;
    }
    divisor = row.bound;
  }
  return "big";
}

// Works on the calendar fields themselves, not on a date-time value, so a
// year past 9999 (FILETIME reaches 30828) prints with all its digits instead
// of failing the page.
std::string DateText(const SYSTEMTIME& local, const RegionalSettings& settings, UINT code_page) {
  std::wstring text = FormatShortDate(local, settings);
  // Milliseconds are left out: 00:00:00.500 is midnight too.
  if (local.wHour != 0 || local.wMinute != 0 || local.wSecond != 0)
    text += L" " + FormatLongTime(local, settings);
  return WideToAnsi(text, code_page);
}

std::string EscapeScriptText(const std::wstring& text, UINT code_page) {
  std::string out;
  std::wstring plain;  // a run of units that convert as they are
  auto flush = [&] {
    if (!plain.empty()) out += WideToAnsi(plain, code_page);
    plain.clear();
  };
  for (const wchar_t unit : text) {
    // "<" and ">" could end the script element, CR and LF the string.
    if (unit >= 256 || unit == L'<' || unit == L'>' || unit == L'\r' || unit == L'\n') {
      static const char kHex[] = "0123456789ABCDEF";
      flush();
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
    } else if (unit == L'"' || unit == L'\\') {
      flush();
      out += '\\';
      out += static_cast<char>(unit);
    } else {
      plain += unit;
    }
  }
  flush();
  return out;
}

std::string FolderEntry::GetSizeText(const RegionalSettings& settings, UINT code_page) const {
  return SizeText(size, settings, code_page);
}

// A time the system cannot convert (FILETIME past 0x7FFFFFFFFFFFFFFF) gives
// an empty text rather than a failed page.
std::string FolderEntry::GetDateText(const RegionalSettings& settings, UINT code_page) const {
  FILETIME local;
  SYSTEMTIME fields;
  if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &fields))
    return std::string();
  return DateText(fields, settings, code_page);
}

std::string FolderEntry::GetRowScript(const RegionalSettings& settings, UINT code_page) const {
  const std::string escaped = EscapeScriptText(name, code_page);
  return "<script>addRow(\"" + escaped + "\",\"" + LinkTarget(escaped, code_page) + "\"," +
         (IsFolder() ? "1" : "0") + ",\"" + GetSizeText(settings, code_page) + "\",\"" +
         GetDateText(settings, code_page) + "\");</script>\r\n";
}

int CompareFileInfo(const FolderEntry& a, const FolderEntry& b, UINT code_page) {
  if (a.IsFolder() != b.IsFolder()) return a.IsFolder() ? -1 : 1;
  const std::string x = WideToAnsi(a.name, code_page);
  const std::string y = WideToAnsi(b.name, code_page);
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char p = AsciiUpper(x[i]);
    const unsigned char q = AsciiUpper(y[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  // Equal so far (names that differ in ASCII case only, or in characters
  // the code page turns into the same substitute): the UTF-16 units keep
  // the page the same from one load to the next.
  const int c = a.name.compare(b.name);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string StartLine(const std::string& folder, UINT code_page) {
  return "<script>start(\"" + EscapeScriptText(AnsiToWide(folder, code_page), code_page) +
         "\");</script>\r\n";
}

std::string ListingLines(const std::string& folder, std::vector<FolderEntry> entries,
                         const RegionalSettings& settings, UINT code_page) {
  std::sort(entries.begin(), entries.end(),
            [code_page](const FolderEntry& a, const FolderEntry& b) {
              return CompareFileInfo(a, b, code_page) < 0;
            });
  std::string lines = StartLine(folder, code_page);
  for (const FolderEntry& entry : entries) lines += entry.GetRowScript(settings, code_page);
  return lines;
}

std::vector<FolderEntry> ReadFolderEntries(const std::string& folder, UINT code_page) {
  std::vector<FolderEntry> entries;
  const std::string pattern = folder + "*.*";
  WIN32_FIND_DATAA data;
  FindHandle find(FindFirstFileA(pattern.c_str(), &data));
  // A folder that cannot be read, or has gone, gives a page without rows.
  if (find.get() == INVALID_HANDLE_VALUE) return entries;
  do {
    // Every attribute is wanted, so hidden and system entries are listed;
    // ".." stays and becomes the parent row.
    if (std::strcmp(data.cFileName, ".") == 0) continue;
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entries.push_back({AnsiToWide(data.cFileName, code_page), static_cast<int64_t>(size),
                       data.ftLastWriteTime, data.dwFileAttributes});
  } while (FindNextFileA(find.get(), &data));
  return entries;
}

std::string ListingTemplate() {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC info = FindResourceA(module, "CEFFILESCHEMEDIR",
                             MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (info == nullptr) throw EOSError(GetLastError());
  HGLOBAL loaded = LoadResource(module, info);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) throw EOSError(GetLastError());
  return std::string(static_cast<const char*>(bytes), SizeofResource(module, info));
}

std::string WriteDirectoryListing(std::string& folder) {
  if (!EndsWithPathDelimiter(folder)) folder += '\\';
  std::string page = ListingTemplate();
  page += ListingLines(folder, ReadFolderEntries(folder), ReadRegionalSettings());
  return page;
}
