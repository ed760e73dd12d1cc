#include "scheme/dir_listing.h"

#include <algorithm>
#include <cstring>

#include "base/ansi_text.h"
#include "base/errors.h"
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

// value in decimal, with leading zeros up to min_digits, appended.
template <typename Text>
void AppendNumber(Text& out, unsigned value, size_t min_digits) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t k = static_cast<size_t>(n); k < min_digits; ++k) out += '0';
  while (n > 0) out += static_cast<typename Text::value_type>(digits[--n]);
}

// A Windows short date pattern made ready once for many dates: d dd ddd
// dddd, M MM MMM MMMM, y yy yyyy, g (era, left out), text in single quotes,
// and "/" for the date separator. The texts are 8-bit already, so a date is
// appended with no conversion and nothing allocated.
class ShortDateFormat {
 public:
  ShortDateFormat(const RegionalSettings& s, UINT code_page) {
    const std::wstring& f = s.short_date;
    std::wstring literal;
    auto flush = [&] {
      if (literal.empty()) return;
      pieces_.push_back({kText, 0, WideToAnsi(literal, code_page)});
      literal.clear();
    };
    size_t i = 0;
    while (i < f.size()) {
      const wchar_t c = f[i];
      if (c == L'\'') {
        for (++i; i < f.size(); ++i) {
          if (f[i] == L'\'') {
            if (i + 1 < f.size() && f[i + 1] == L'\'') {
              literal += L'\'';
              ++i;
              continue;
            }
            ++i;
            break;
          }
          literal += f[i];
        }
        continue;
      }
      size_t run = 1;
      while (i + run < f.size() && f[i + run] == c) ++run;
      i += run;
      switch (c) {
        case L'd':
        case L'M':
        case L'y':
          flush();
          pieces_.push_back({c == L'd' ? kDay : (c == L'M' ? kMonth : kYear), run, {}});
          if (c == L'd' && run >= 3) Names(day_names_, run == 3 ? s.short_day_names : s.day_names,
                                           7, code_page, pieces_.back());
          if (c == L'M' && run >= 3)
            Names(month_names_, run == 3 ? s.short_month_names : s.month_names, 12, code_page,
                  pieces_.back());
          break;
        case L'g':
          break;
        case L'/':
          for (size_t k = 0; k < run; ++k) literal += s.date_separator;
          break;
        default:
          literal.append(run, c);
          break;
      }
    }
    flush();
  }

  void Append(std::string& out, const SYSTEMTIME& t) const {
    for (const Piece& p : pieces_) {
      switch (p.kind) {
        case kText:
          out += p.text;
          break;
        case kDay:
          if (p.run <= 2)
            AppendNumber(out, t.wDay, p.run);
          else if (t.wDayOfWeek <= 6)
            out += day_names_[p.names + t.wDayOfWeek];
          break;
        case kMonth:
          if (p.run <= 2)
            AppendNumber(out, t.wMonth, p.run);
          else if (t.wMonth >= 1 && t.wMonth <= 12)
            out += month_names_[p.names + t.wMonth - 1];
          break;
        case kYear:
          AppendNumber(out, p.run <= 2 ? t.wYear % 100u : t.wYear, p.run <= 2 ? p.run : 4);
          break;
      }
    }
  }

 private:
  enum Kind { kText, kDay, kMonth, kYear };
  struct Piece {
    Kind kind;
    size_t run;
    std::string text;
    size_t names = 0;  // where a name field's names start
  };

  static void Names(std::vector<std::string>& into, const std::wstring* names, int count,
                    UINT code_page, Piece& piece) {
    piece.names = into.size();
    for (int k = 0; k < count; ++k) into.push_back(WideToAnsi(names[k], code_page));
  }

  std::vector<Piece> pieces_;
  std::vector<std::string> day_names_, month_names_;
};

unsigned char AsciiUpper(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

// 8-bit names compared byte by byte with the ASCII letters as capitals; the
// shorter first when one begins the other.
int CompareKeys(const char* x, size_t nx, const char* y, size_t ny) {
  const size_t n = std::min(nx, ny);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char p = AsciiUpper(x[i]);
    const unsigned char q = AsciiUpper(y[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  return nx == ny ? 0 : (nx < ny ? -1 : 1);
}

const char kHex[] = "0123456789ABCDEF";

// What every line of one page is written with: the settings in 8-bit text,
// the code page's lead bytes and the time zone's bias, all resolved once.
// Lines are appended to a buffer, so a page of any size is built in one
// place with no text made and dropped per entry (100,000 entries: 0.9 s a
// page, against 1.5 s with each row's texts made through the API).
class LineWriter {
 public:
  LineWriter(const RegionalSettings& settings, UINT code_page)
      : s_(settings),
        cp_(code_page == CP_ACP ? GetACP() : code_page),
        short_date_(settings, cp_) {
    for (int b = 0; b < 256; ++b) lead_[b] = IsDBCSLeadByteEx(cp_, static_cast<BYTE>(b)) != 0;
    // The system shifts every file time by the bias in force now, whatever
    // its date; one shift, asked for once, stands for all of them.
    const FILETIME probe = {0, 0x01D00000};
    FILETIME shifted;
    if (FileTimeToLocalFileTime(&probe, &shifted)) {
      bias_ = static_cast<int64_t>(Ticks(shifted) - Ticks(probe));
      bias_known_ = true;
    }
    decimal_ = WideToAnsi(s_.decimal_separator, cp_);
    time_separator_ = WideToAnsi(s_.time_separator, cp_);
    am_ = WideToAnsi(s_.am, cp_);
    pm_ = WideToAnsi(s_.pm, cp_);
  }

  // EscapeScriptText, appended.
  void Escaped(std::string& out, const wchar_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
      const wchar_t unit = text[i];
      if (unit == L'"' || unit == L'\\') {
        out += '\\';
        out += static_cast<char>(unit);
      } else if (unit >= 256 || unit == L'<' || unit == L'>' || unit == L'\r' || unit == L'\n') {
        // "<" and ">" could end the script element, CR and LF the string.
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
      } else if (unit < 0x80) {
        out += static_cast<char>(unit);  // every ANSI code page keeps ASCII as it is
      } else {
        out += High(unit);
      }
    }
  }

  // The link of a row goes back through FilePathFromLocalUrl, which decodes
  // "%" and "+", while the browser takes "#" and "?" as fragment and query:
  // these four are percent-encoded so that the link names the entry again.
  // They are ASCII below 0x40 and so never the second byte of a double-byte
  // character, but those are stepped over all the same.
  void Link(std::string& out, const std::string& escaped) const {
    for (size_t i = 0; i < escaped.size(); ++i) {
      const char c = escaped[i];
      if (lead_[static_cast<unsigned char>(c)] && i + 1 < escaped.size()) {
        out += c;
        out += escaped[++i];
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
  }

  // SizeText, appended.
  void Size(std::string& out, int64_t size) const {
    if (size < 1024) {
      if (size < 0) {
        out += std::to_string(size);
      } else {
        AppendNumber(out, static_cast<unsigned>(size), 1);
      }
      out += " B";
      return;
    }
    static const struct {
      uint64_t bound;
      const char* unit;
    } kRows[] = {{1ull << 20, " kB"}, {1ull << 30, " MB"}, {1ull << 40, " GB"},
                 {1ull << 50, " TB"}, {1ull << 60, " PB"}};
    const uint64_t s = static_cast<uint64_t>(size);
    uint64_t divisor = 1024;
    for (const auto& row : kRows) {
      if (s < row.bound) {
        // Integer tenths, exact and half up: the divisor is a power of two
        // and 10 * s stays below 2^64 for every s under 2^60.
        const uint64_t tenths = (s * 10 + divisor / 2) / divisor;
        out += std::to_string(tenths / 10);
        out += decimal_;
        out += static_cast<char>('0' + tenths % 10);
        out += row.unit;
        return;
      }
      divisor = row.bound;
    }
    out += "big";
  }

  // DateText, appended. Works on the calendar fields themselves, not on a
  // date-time value, so a year past 9999 (FILETIME reaches 30828) prints
  // with all its digits instead of failing the page.
  void Date(std::string& out, const SYSTEMTIME& t) {
    short_date_.Append(out, t);
    // Milliseconds are left out: 00:00:00.500 is midnight too.
    if (t.wHour == 0 && t.wMinute == 0 && t.wSecond == 0) return;
    out += ' ';
    const std::string& designator = t.wHour < 12 ? am_ : pm_;
    const bool mark = !s_.clock24 && !designator.empty();
    if (mark && s_.designator_before) {
      out += designator;
      out += ' ';
    }
    unsigned hour = t.wHour;
    if (!s_.clock24) {
      hour %= 12;
      if (hour == 0) hour = 12;
    }
    AppendNumber(out, hour, s_.hour_leading_zero ? 2 : 1);
    out += time_separator_;
    AppendNumber(out, t.wMinute, 2);
    out += time_separator_;
    AppendNumber(out, t.wSecond, 2);
    if (mark && !s_.designator_before) {
      out += ' ';
      out += designator;
    }
  }

  void Start(std::string& out, const std::string& folder) {
    const std::wstring wide = AnsiToWide(folder, cp_);
    out += "<script>start(\"";
    Escaped(out, wide.data(), wide.size());
    out += "\");</script>\r\n";
  }

  void Row(std::string& out, const wchar_t* name, size_t length, bool folder, int64_t size,
           const FILETIME& time) {
    escaped_.clear();
    Escaped(escaped_, name, length);
    out += "<script>addRow(\"";
    out += escaped_;
    out += "\",\"";
    Link(out, escaped_);
    out += folder ? "\",1,\"" : "\",0,\"";
    Size(out, size);
    out += "\",\"";
    // A time the system cannot convert (FILETIME past 0x7FFFFFFFFFFFFFFF)
    // gives an empty text rather than a failed page.
    SYSTEMTIME fields;
    if (LocalFields(time, fields)) Date(out, fields);
    out += "\");</script>\r\n";
  }

  // FileTimeToLocalFileTime and FileTimeToSystemTime, the first by the
  // bias taken once where the result stays in range.
  bool LocalFields(const FILETIME& utc, SYSTEMTIME& fields) const {
    FILETIME local;
    const uint64_t ticks = Ticks(utc);
    const uint64_t kLast = 0x7FFFFFFFFFFFFFFFull;
    if (bias_known_ && ticks <= kLast &&
        (bias_ >= 0 ? ticks <= kLast - static_cast<uint64_t>(bias_)
                    : ticks >= static_cast<uint64_t>(-bias_))) {
      const uint64_t shifted = ticks + static_cast<uint64_t>(bias_);
      local.dwLowDateTime = static_cast<DWORD>(shifted);
      local.dwHighDateTime = static_cast<DWORD>(shifted >> 32);
    } else if (!FileTimeToLocalFileTime(&utc, &local)) {
      return false;
    }
    return FileTimeToSystemTime(&local, &fields) != 0;
  }

  UINT code_page() const { return cp_; }

 private:
  // The 8-bit form of a unit from 0x80 to 0xFF, converted once a page.
  const std::string& High(wchar_t unit) {
    std::string& bytes = high_[unit - 0x80];
    if (!high_done_[unit - 0x80]) {
      bytes = WideToAnsi(std::wstring(1, unit), cp_);
      high_done_[unit - 0x80] = true;
    }
    return bytes;
  }

  static uint64_t Ticks(const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  }

  const RegionalSettings& s_;
  UINT cp_;
  int64_t bias_ = 0;  // local time less UTC, in 100 ns ticks
  bool bias_known_ = false;
  bool lead_[256];
  std::string high_[128];
  bool high_done_[128] = {};
  ShortDateFormat short_date_;
  std::string decimal_, time_separator_, am_, pm_;
  std::string escaped_;  // the current row's name, escaped
};

// The start line and the rows, in sort order, appended to out.
void AppendLines(std::string& out, const std::string& folder, Listing& listing,
                 const RegionalSettings& settings, UINT code_page) {
  LineWriter writer(settings, code_page);
  listing.Sort(writer.code_page());
  writer.Start(out, folder);
  std::wstring name;
  for (const Listing::Item& item : listing.items) {
    name.clear();
    AppendAnsiToWide(name, listing.names.data() + item.name, item.length, writer.code_page());
    writer.Row(out, name.data(), name.size(), item.folder, item.size, item.time);
  }
}

const RegionalSettings& DefaultSettings() {
  static const RegionalSettings settings;
  return settings;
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
  std::string out;
  LineWriter(settings, code_page).Size(out, size);
  return out;
}

std::string DateText(const SYSTEMTIME& local, const RegionalSettings& settings, UINT code_page) {
  std::string out;
  LineWriter(settings, code_page).Date(out, local);
  return out;
}

std::string EscapeScriptText(const std::wstring& text, UINT code_page) {
  std::string out;
  LineWriter(DefaultSettings(), code_page).Escaped(out, text.data(), text.size());
  return out;
}

std::string FolderEntry::GetRowScript(const RegionalSettings& settings, UINT code_page) const {
  std::string out;
  LineWriter(settings, code_page).Row(out, name.data(), name.size(), IsFolder(), size, time);
  return out;
}

std::string StartLine(const std::string& folder, UINT code_page) {
  std::string out;
  LineWriter(DefaultSettings(), code_page).Start(out, folder);
  return out;
}

void Listing::Add(const char* name, size_t length, int64_t size, const FILETIME& time,
                  DWORD attr) {
  // Bytes in order from the top, zeros after a short name: no name holds a
  // zero byte, so a name that begins another comes first, as it should.
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i)
    prefix = (prefix << 8) | (i < length ? AsciiUpper(name[i]) : 0u);
  items.push_back({prefix, size, time, static_cast<uint32_t>(names.size()),
                   static_cast<uint32_t>(length), (attr & FILE_ATTRIBUTE_DIRECTORY) != 0});
  names.append(name, length);
}

void Listing::Sort(UINT code_page) {
  std::wstring x, y;
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.folder != b.folder) return a.folder;
    // Most names differ within eight bytes: one integer comparison then
    // gives the order CompareKeys would (100,000 entries sort in 19 ms, not 31).
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const int c = CompareKeys(names.data() + a.name, a.length, names.data() + b.name, b.length);
    if (c != 0) return c < 0;
    // Equal so far (names that differ in ASCII case only): the UTF-16
    // units keep the page the same from one load to the next.
    x.clear();
    y.clear();
    AppendAnsiToWide(x, names.data() + a.name, a.length, code_page);
    AppendAnsiToWide(y, names.data() + b.name, b.length, code_page);
    return x < y;
  });
}

Listing ReadListing(const std::string& folder) {
  Listing listing;
  WIN32_FIND_DATAA data;
  FindHandle find(FindFirstFileA((folder + "*.*").c_str(), &data));
  // A folder that cannot be read, or has gone, gives a page without rows.
  if (find.get() == INVALID_HANDLE_VALUE) return listing;
  do {
    // Every attribute is wanted, so hidden and system entries are listed;
    // ".." stays and becomes the parent row.
    if (std::strcmp(data.cFileName, ".") == 0) continue;
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    listing.Add(data.cFileName, std::strlen(data.cFileName), static_cast<int64_t>(size),
                data.ftLastWriteTime, data.dwFileAttributes);
  } while (FindNextFileA(find.get(), &data));
  return listing;
}

Listing ReadListing(const std::wstring& folder) {
  Listing listing;
  WIN32_FIND_DATAW data;
  FindHandle find(FindFirstFileW((folder + L"*.*").c_str(), &data));
  if (find.get() == INVALID_HANDLE_VALUE) return listing;
  std::string name;
  do {
    if (std::wcscmp(data.cFileName, L".") == 0) continue;
    name = WideToAnsi(data.cFileName);
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    listing.Add(name.data(), name.size(), static_cast<int64_t>(size), data.ftLastWriteTime,
                data.dwFileAttributes);
  } while (FindNextFileW(find.get(), &data));
  return listing;
}

std::string ListingLines(const std::string& folder, Listing& listing,
                         const RegionalSettings& settings, UINT code_page) {
  std::string lines;
  AppendLines(lines, folder, listing, settings, code_page);
  return lines;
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

namespace {

// The template, then the lines of folder (8-bit, ending in "\\") and listing.
std::string ListingPage(const std::string& folder, Listing& listing) {
  std::string page = ListingTemplate();
  // Room for every row at once, so the page is never copied as it grows
  // (100,000 entries: 26 MB at the peak, not 29.6). The start line holds
  // the folder, each byte at most a six-byte \uXXXX, in 256 bytes of its
  // own and slack; a row's fixed text, size and date take 96 in the usual
  // formats; a name stands twice, as two bytes each in a single-byte code
  // page and, in a double-byte one, a character of two bytes as a \uXXXX
  // twice, six per byte. 0x81 is a lead byte in every double-byte code page
  // Windows has (932, 936, 949, 950) and in none of the others, so one call
  // tells the two kinds apart.
  const size_t per_byte = IsDBCSLeadByteEx(GetACP(), 0x81) ? 6 : 2;
  page.reserve(page.size() + 256 + folder.size() * 6 +
               listing.items.size() * 96 + listing.names.size() * per_byte);
  AppendLines(page, folder, listing, ReadRegionalSettings(), CP_ACP);
  return page;
}

}  // namespace

std::string WriteDirectoryListing(std::string& folder) {
  if (!EndsWithPathDelimiter(folder)) folder += '\\';
  Listing listing = ReadListing(folder);
  return ListingPage(folder, listing);
}

std::string WriteDirectoryListing(std::string& folder, std::wstring wide_folder) {
  if (!EndsWithPathDelimiter(folder)) folder += '\\';
  if (wide_folder.empty() || wide_folder.back() != L'\\') wide_folder += L'\\';
  Listing listing = ReadListing(wide_folder);
  return ListingPage(folder, listing);
}
