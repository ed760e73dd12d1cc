/*
 * Tests the folder page from its single fields (size, date, escaped text) through rows and their
 * order up to the whole page served through the engine's interface. The helpers turn entries made
 * in memory into a Listing in a chosen code page, have it written as script lines, and cut names
 * or dates back out of those lines. Only the DirListing tests read real folders. Tests that expect
 * fixed clock times are skipped unless local time is UTC, and the one for C:\Books also needs code
 * page 936 and matching regional settings.
 */
#include "scheme/dir_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/ansi_text.h"
#include "scheme/local_scheme.h"
#include "tests/unit/fake_engine.h"
#include "tests/unit/temp_folder.h"

using testing_files::Fields;
using testing_files::Narrow;
using testing_files::TempFolder;
using testing_files::Utc;

namespace {

// The settings the C:\Books page is written for: yyyy/M/d, 24 hours, no zero.
RegionalSettings ExampleSettings() {
  // The other fields keep their defaults, and the expected texts count on them: slash and colon as
  // separators make 2015/3/7 14:05:09.
  RegionalSettings s;
  s.short_date = L"yyyy/M/d";
  s.clock24 = true;
  s.hour_leading_zero = false;
  return s;
}

// File times print in local time; the test entries fix TZ to UTC.
bool LocalTimeIsUtc() {
  TIME_ZONE_INFORMATION tz;
  const DWORD id = GetTimeZoneInformation(&tz);
  // DaylightBias counts only while daylight time is in force. London has Bias 0 but a DaylightBias
  // of -60, so it passes in winter and not in summer.
  return tz.Bias == 0 && (id != TIME_ZONE_ID_DAYLIGHT || tz.DaylightBias == 0);
}

// Returns the lines without their CR LF. After the last one, start must be at the end of the text:
// for "a\r\nb\r\n" the ends are 1 and 4 and start finishes at 6, the size. Text left over fails
// the test but is not returned.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "a line without CR LF";
  return lines;
}

// The name argument of each row line, in page order.
std::vector<std::string> RowNames(const std::string& lines) {
  std::vector<std::string> names;
  for (const std::string& line : SplitLines(lines)) {
    const std::string head = "<script>addRow(\"";
    if (line.compare(0, head.size(), head) != 0) continue;
    // The name is taken as it stands in the script, still escaped, so expected names are written
    // escaped too. For the parent row the head is 16 characters long and the next separator is at
    // 18, which leaves the two dots. Lines that are not rows, such as the start line, were skipped
    // above.
    names.push_back(line.substr(head.size(), line.find("\",\"") - head.size()));
  }
  return names;
}

// The fixed time makes each row built from this print the same date, 2015/3/7 14:05:09 under
// ExampleSettings. Size and attributes change places between the parameters and the initialiser,
// which follows FolderEntry's own order.
FolderEntry Entry(const std::wstring& name, DWORD attr = 0, int64_t size = 0) {
  return {name, size, Utc(2015, 3, 7, 14, 5, 9), attr};
}

// A listing of entries as the folder search gives them: each name in the
// code page's bytes, with its substitutes where the code page lacks one.
Listing Searched(const std::vector<FolderEntry>& entries, UINT code_page) {
  Listing listing;
  for (const FolderEntry& e : entries) {
    const std::string bytes = WideToAnsi(e.name, code_page);
    listing.Add(bytes.data(), bytes.size(), e.size, e.time, e.attr);
  }
  return listing;
}

// Gives the start line followed by one row for each entry, with no parent row added: two entries
// make three lines.
std::string Lines(const std::vector<FolderEntry>& entries, const RegionalSettings& settings,
                  UINT code_page) {
  Listing listing = Searched(entries, code_page);
  return ListingLines("C:\\x\\", listing, settings, code_page);
}

// The date field of each row line, in page order.
std::vector<std::string> RowDates(const std::string& lines) {
  std::vector<std::string> dates;
  for (const std::string& line : SplitLines(lines)) {
    const std::string tail = "\");</script>";
    const size_t open = line.rfind("\",\"");
    if (line.compare(0, 15, "<script>addRow(") != 0 || open == std::string::npos) continue;
    // The date is the last argument, so the last separator opens it and the fixed tail closes it.
    // The 3 skips the separator itself. An entry without a date leaves a length of 0 and so an
    // empty string, which keeps dates and rows in step.
    dates.push_back(line.substr(open + 3, line.size() - tail.size() - open - 3));
  }
  return dates;
}

// The folder page, and the folder path as WriteDirectoryListing leaves it.
struct Page {
  std::string path;
  std::string bytes;
};
// The folder is copied into the page first, because WriteDirectoryListing changes the string it is
// given: a path without a final backslash comes back with one.
Page WriteListing(const std::string& folder) {
  Page page{folder, std::string()};
  page.bytes = WriteDirectoryListing(page.path);
  return page;
}

// Below 1024 the count is exact and has no decimal, so the separator does not matter there. The
// unit is chosen before rounding: 1048575 is still under 1 MB and prints as 1024.0 kB, not 1.0 MB.
// From 2 to the power of 60 on, the text is just "big".
TEST(SizeText, BoundsRoundingAndSeparator) {
  const struct {
    int64_t bytes;
    const wchar_t* separator;
    const char* text;
  } cases[] = {
      {0, L".", "0 B"},
      {1023, L".", "1023 B"},
      {1024, L".", "1.0 kB"},
      {1280, L".", "1.3 kB"},  // exactly 1.25: the half goes up
      {1536, L".", "1.5 kB"},
      {1048575, L".", "1024.0 kB"},
      {1048576, L".", "1.0 MB"},
      {5LL * 1073741824, L".", "5.0 GB"},
      {1099511627776LL, L".", "1.0 TB"},
      {1125899906842624LL * 3 / 2, L".", "1.5 PB"},
      {(1LL << 60) - 1, L".", "1024.0 PB"},
      {1LL << 60, L".", "big"},
      {INT64_MAX, L".", "big"},
      {1536, L",", "1,5 kB"},
      {1023, L",", "1023 B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    RegionalSettings s;
    s.decimal_separator = c.separator;
    EXPECT_EQ(SizeText(c.bytes, s, 1252), c.text);
  }
}

TEST(DateText, FollowsRegionalSettings) {
  RegionalSettings us;  // M/d/yyyy, h:mm:ss with AM/PM after
  RegionalSettings before = us;
  before.designator_before = true;
  before.am = L"am";
  before.pm = L"pm";
  RegionalSettings example = ExampleSettings();
  RegionalSettings zero = ExampleSettings();
  zero.hour_leading_zero = true;
  // The slash in the pattern stands for the date separator, so with a dot set below, dd/MM/yy
  // prints 07.03.15.
  zero.short_date = L"dd/MM/yy";
  zero.date_separator = L".";
  zero.time_separator = L"-";
  RegionalSettings named;
  // Text between single quotes is copied as it is, so the parentheses surround the day's name. The
  // name tables count from 0: March is index 2, and Saturday is index 6, as in wDayOfWeek.
  named.short_date = L"d MMM yyyy '('dddd')'";
  named.short_month_names[2] = L"Mar";
  named.day_names[6] = L"Saturday";
  RegionalSettings no_designator = us;
  // With the designator empty, 14:05:09 still prints on the 12-hour clock as 2:05:09, and without
  // a blank at the end.
  no_designator.pm.clear();

  // On the 12-hour clock hour 0 prints as 12 AM and hour 12 as 12 PM. Only exact midnight drops
  // the time; one second later it is back, as in 00-00-01.
  const struct {
    const RegionalSettings* settings;
    SYSTEMTIME time;
    const char* text;
  } cases[] = {
      {&us, Fields(2015, 3, 7, 14, 5, 9), "3/7/2015 2:05:09 PM"},
      {&us, Fields(2015, 3, 7, 0, 30, 0), "3/7/2015 12:30:00 AM"},
      {&us, Fields(2015, 3, 7, 12, 0, 0), "3/7/2015 12:00:00 PM"},
      {&us, Fields(2015, 3, 8, 0, 0, 0), "3/8/2015"},       // midnight: date alone
      {&us, Fields(2015, 3, 8, 0, 0, 0, 999), "3/8/2015"},  // milliseconds don't count
      {&us, Fields(2015, 3, 7, 9, 30, 59, 999), "3/7/2015 9:30:59 AM"},
      {&before, Fields(2015, 3, 7, 14, 5, 9), "3/7/2015 pm 2:05:09"},
      {&before, Fields(2015, 3, 7, 9, 5, 9), "3/7/2015 am 9:05:09"},
      {&no_designator, Fields(2015, 3, 7, 14, 5, 9), "3/7/2015 2:05:09"},
      {&example, Fields(2015, 3, 1, 9, 30, 0), "2015/3/1 9:30:00"},
      {&example, Fields(2015, 3, 7, 23, 5, 9), "2015/3/7 23:05:09"},
      {&zero, Fields(2015, 3, 7, 9, 5, 9), "07.03.15 09-05-09"},
      {&zero, Fields(2015, 3, 7, 0, 0, 1), "07.03.15 00-00-01"},
      {&named,
       [] {
         // The day's name comes from this field and not from the date, so it is set by hand to
         // match 7 March 2015.
         SYSTEMTIME t = Fields(2015, 3, 7, 0, 0, 0);
         t.wDayOfWeek = 6;
         return t;
       }(),
       "7 Mar 2015 (Saturday)"},
      {&us, Fields(10000, 1, 1, 0, 0, 0), "1/1/10000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateText(c.time, *c.settings, 1252), c.text);
  }
}

TEST(DateText, FileTimesPastTheYear9999DoNotFail) {
  if (!LocalTimeIsUtc()) GTEST_SKIP() << "needs TZ=UTC";
  const RegionalSettings us;
  FILETIME invalid;
  // FileTimeToSystemTime rejects a file time with the top bit set. The row must still be written,
  // with an empty date.
  invalid.dwHighDateTime = 0x80000000u;
  invalid.dwLowDateTime = 0;
  const std::vector<FolderEntry> entries = {{L"late", 0, Utc(30000, 6, 1, 13, 0, 0), 0},
                                            {L"broken", 0, invalid, 0}};
  // The rows are sorted by name, so "broken" and its empty date come before "late", although it
  // was added second.
  EXPECT_EQ(RowDates(Lines(entries, us, 1252)),
            (std::vector<std::string>{"", "6/1/30000 1:00:00 PM"}));
}

// The page shifts every file time by the bias in force now, taken once; the
// system's own conversion is the reference, for times in summer and winter,
// in the time zone the test entry gives (east and west of UTC).
TEST(DateText, LocalTimeAsTheSystemGivesIt) {
  const RegionalSettings us;
  const FILETIME times[] = {Utc(2015, 1, 15, 23, 30, 0), Utc(2015, 7, 15, 23, 30, 0),
                            Utc(2024, 12, 31, 22, 0, 1), Utc(2024, 6, 30, 1, 59, 59)};
  std::vector<FolderEntry> entries;
  std::vector<std::string> expected;
  for (const FILETIME& t : times) {
    // The names f0 to f3 sort in the order they are added, so the dates come back in the order of
    // expected.
    entries.push_back({L"f" + std::to_wstring(entries.size()), 0, t, 0});
    FILETIME local;
    SYSTEMTIME fields;
    ASSERT_TRUE(FileTimeToLocalFileTime(&t, &local) && FileTimeToSystemTime(&local, &fields));
    expected.push_back(DateText(fields, us, 1252));
  }
  TIME_ZONE_INFORMATION tz;
  GetTimeZoneInformation(&tz);
  SCOPED_TRACE("bias " + std::to_string(tz.Bias) + " min");
  EXPECT_EQ(RowDates(Lines(entries, us, 1252)), expected);
}

// Units from 256 up, the angle brackets, CR and LF become four-digit escapes; quotes and
// backslashes get a backslash in front; the rest go out as the code page's bytes. The escapes are
// therefore the same in both code pages, while U+00E9 is one byte in 1252 and two in 936.
TEST(EscapeScriptText, UnitsByRange) {
  const struct {
    const wchar_t* text;
    UINT code_page;
    const char* escaped;
  } cases[] = {
      {L"C:\\Books\\", 1252, "C:\\\\Books\\\\"},
      {L"say \"hi\"", 1252, "say \\\"hi\\\""},
      {L"\u56FE\u7247.jpg", 936, "\\u56FE\\u7247.jpg"},  // pure ASCII in any code page
      {L"\u56FE\u7247.jpg", 1252, "\\u56FE\\u7247.jpg"},
      {L"\U0001F600", 1252, "\\uD83D\\uDE00"},  // a surrogate pair: two escapes
      {L"\u0100\u00FF", 1252, "\\u0100\xFF"},   // 256 escapes, 255 is a byte
      {L"\u00E9", 1252, "\xE9"},
      {L"\u00E9", 936, "\xA8\xA6"},  // the code page's own bytes
      // Nothing can end the script element or the string early.
      {L"<a&b>", 1252, "\\u003Ca&b\\u003E"},
      {L"a</script><script>x()</script>", 1252,
       "a\\u003C/script\\u003E\\u003Cscript\\u003Ex()\\u003C/script\\u003E"},
      {L"line\r\nnext", 936, "line\\u000D\\u000Anext"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(EscapeScriptText(c.text, c.code_page), c.escaped);
  }
}

// The arguments are the name, the link, 1 for a folder or 0 for a file, the size and the date.
// Only the directory attribute decides the third: archive and hidden together still give 0. In the
// link %, +, # and ? become %25, %2B, %23 and %3F while a blank stays; script escaping applies to
// name and link alike.
TEST(RowScript, ArgumentsAndLinks) {
  if (!LocalTimeIsUtc()) GTEST_SKIP() << "needs TZ=UTC";
  const RegionalSettings s = ExampleSettings();
  const struct {
    FolderEntry entry;
    const char* line;
  } cases[] = {
      {Entry(L"Images", FILE_ATTRIBUTE_DIRECTORY),
       "<script>addRow(\"Images\",\"Images\",1,\"0 B\",\"2015/3/7 14:05:09\");</script>\r\n"},
      {Entry(L"a.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 1536),
       "<script>addRow(\"a.txt\",\"a.txt\",0,\"1.5 kB\",\"2015/3/7 14:05:09\");</script>\r\n"},
      // Only the link is percent-encoded, so it maps back to the same name.
      {Entry(L"100% a+b #1?.txt", 0, 3),
       "<script>addRow(\"100% a+b #1?.txt\",\"100%25 a%2Bb %231%3F.txt\",0,\"3 B\","
       "\"2015/3/7 14:05:09\");</script>\r\n"},
      {Entry(L"it's \"q\"\\\u4E57", 0, 0),
       "<script>addRow(\"it's \\\"q\\\"\\\\\\u4E57\",\"it's \\\"q\\\"\\\\\\u4E57\",0,\"0 B\","
       "\"2015/3/7 14:05:09\");</script>\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.entry.GetRowScript(s, 1252), c.line);
  }
}

// Folders come before files, so the folder zeta stands well ahead of the file zeta. Letters
// compare as capitals: "_x" (5F) follows "zeta", whose Z is 5A, and the parent entry gets no
// special place, since its dot (2E) sorts after "(" (28) and "-" (2D). Names equal but for case
// fall back on their own bytes, so README precedes ReadMe, E being 45 and e 65.
TEST(ListingOrder, FoldersFirstThenCapitalisedBytes) {
  const DWORD dir = FILE_ATTRIBUTE_DIRECTORY;
  const std::vector<std::pair<std::wstring, DWORD>> input = {
      {L"zeta", 0},   {L"..", dir},   {L"_x", 0},     {L"Images", dir}, {L"cherry", 0},
      {L"-old", dir}, {L"Banana", 0}, {L"(1)", dir},  {L"apple", 0},    {L"Banana split", 0},
      {L"readme", 0}, {L"README", 0}, {L"ReadMe", 0}, {L"zeta", dir},
      {L"abcdefgh2", 0}, {L"ABCDEFGH1", 0}, {L"abcdefgh", 0}, {L"\u00E9t\u00E9", 0},
      {L"\u20AC", 0},
  };
  // Past eight bytes the names decide; bytes above 0x7F after every ASCII
  // letter (0x80, the euro sign, before 0xE9).
  const std::vector<std::string> expected = {
      "(1)",       "-old",      "..",     "Images", "zeta",   "abcdefgh", "ABCDEFGH1",
      "abcdefgh2", "apple",     "Banana", "Banana split", "cherry", "README", "ReadMe",
      "readme",    "zeta",      "_x",     "\\u20AC", "\xE9t\xE9",
  };
  // Runs both ways round because the order must depend on the names alone; a tie left to the
  // input's order would show up in one of the two runs.
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed input" : "input as listed");
    std::vector<FolderEntry> entries;
    for (const auto& e : input) entries.push_back(Entry(e.first, e.second));
    if (reversed) std::reverse(entries.begin(), entries.end());
    EXPECT_EQ(RowNames(Lines(entries, RegionalSettings(), 1252)), expected);
  }
}

// Looking at the last byte is not enough: in 936 the byte 81 leads a two-byte character and takes
// the 5C after it, while in 1252 the same 5C is a backslash of its own. An empty path has no
// delimiter.
TEST(EndsWithPathDelimiter, DoubleByteTrailIsNoDelimiter) {
  const struct {
    std::string path;
    UINT code_page;
    bool ends;
  } cases[] = {
      {"C:\\", 1252, true},          {"C:\\Books", 1252, false},   {"", 1252, false},
      {"C:\\\x81\x5C", 936, false},                                 // U+4E57 ends in 5C
      {"C:\\\x81\x5C\\", 936, true}, {"C:\\\x81\x5C", 1252, true},  // two characters in 1252
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(EndsWithPathDelimiter(c.path, c.code_page), c.ends);
  }
}

TEST(DirListing, FoldersOnDisk) {
  TempFolder temp;
  temp.Folder(L"empty");
  temp.File(L"hidden.txt", "h");
  temp.File(L"system.txt", "s");
  temp.Folder(L"hidden dir");
  ASSERT_TRUE(SetFileAttributesW((temp / L"hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW((temp / L"system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetFileAttributesW((temp / L"hidden dir").c_str(),
                                 FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
  // Read back, because without the attribute in place the listing below would only show an
  // ordinary file.
  ASSERT_TRUE(GetFileAttributesW((temp / L"system.txt").c_str()) & FILE_ATTRIBUTE_SYSTEM)
      << "the file system keeps no DOS attributes";
  const std::string tmpl = ListingTemplate();
  ASSERT_EQ(tmpl.compare(0, 15, "<!DOCTYPE html>"), 0);

  {
    SCOPED_TRACE("hidden and system entries are listed, \".\" never");
    const Page page = WriteListing(Narrow(temp.path()));
    EXPECT_EQ(page.path, Narrow(temp.path()) + "\\");
    // This has to stop the test on failure, since the substr below throws when the page is shorter
    // than the template.
    ASSERT_EQ(page.bytes.compare(0, tmpl.size(), tmpl), 0) << "the template comes first";
    const std::string lines = page.bytes.substr(tmpl.size());
    EXPECT_EQ(SplitLines(lines).front(), SplitLines(StartLine(page.path)).front());
    // The two folders come before the two files, and the parent entry is first only because a dot
    // sorts before letters.
    EXPECT_EQ(RowNames(lines),
              (std::vector<std::string>{"..", "empty", "hidden dir", "hidden.txt", "system.txt"}));
  }
  {
    SCOPED_TRACE("an empty folder has the parent row alone");
    const Page page = WriteListing(Narrow(temp / L"empty") + "\\");
    EXPECT_EQ(page.path, Narrow(temp / L"empty") + "\\") << "one backslash, not two";
    EXPECT_EQ(RowNames(page.bytes.substr(tmpl.size())), std::vector<std::string>{".."});
  }
  {
    SCOPED_TRACE("a folder that has gone gives no rows at all");
    // The path still gets its final backslash in the start line, and even the parent row is
    // absent, which tells this page from that of an empty folder.
    const Page page = WriteListing(Narrow(temp / L"gone"));
    EXPECT_EQ(page.bytes, tmpl + StartLine(Narrow(temp / L"gone") + "\\"));
  }
  {
    SCOPED_TRACE("a drive's root has no parent row");
    Listing root = ReadListing("C:\\");
    const std::string lines = ListingLines("C:\\", root, RegionalSettings());
    const std::vector<std::string> names = RowNames(lines);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 0);
    // Shows that the root was really read; with an empty listing the check for a missing parent
    // row would pass by itself. The comparison is case-sensitive.
    EXPECT_NE(std::find(names.begin(), names.end(), "windows"), names.end());
    EXPECT_EQ(SplitLines(lines).front(), "<script>start(\"C:\\\\\");</script>");
  }
}

// The page of the folder C:\Books exactly as it is meant to read, through
// the engine's interface: template, start line and the five rows.
TEST(DirListing, BooksFolderCp936) {
  if (GetACP() != 936) GTEST_SKIP() << "needs code page 936";
  if (!LocalTimeIsUtc()) GTEST_SKIP() << "needs TZ=UTC";
  const RegionalSettings regional = ReadRegionalSettings();
  // The page served below is written with the user's own settings, not with ExampleSettings, so
  // they must already match the expected dates.
  ASSERT_TRUE(regional.clock24 && !regional.hour_leading_zero && regional.short_date == L"yyyy/M/d")
      << "run with iTLZero 0 in HKCU\\Control Panel\\International";
  const bool chinese_on_disk = testing_files::NonAsciiNamesWork();
  if (!chinese_on_disk)
    std::printf(
        "note: Wine cannot store non-ASCII names here; the U+56FE U+7247 row "
        "is checked apart from the folder\n");

  const std::wstring books = L"C:\\Books";
  const std::wstring chinese = L"\u56FE\u7247.jpg";
  // The path is fixed because the expected start line contains it, so whatever an earlier run left
  // behind has to go first.
  testing_files::RemoveTree(books);
  ASSERT_TRUE(CreateDirectoryW(books.c_str(), nullptr));
  // A failed ASSERT returns from the test at once; the destructor removes the folder on that way
  // out too.
  struct Cleanup {
    std::wstring path;
    ~Cleanup() { testing_files::RemoveTree(path); }
  } cleanup{books};
  ASSERT_TRUE(CreateDirectoryW((books + L"\\Images").c_str(), nullptr));
  // The sizes cover the edges of the kB text: 1536 bytes give 1.5 kB, 1024 give 1.0 kB, and the
  // 1023 of the third file stay bytes.
  testing_files::WriteBytes(books + L"\\a.txt", std::string(1536, 'a'));
  testing_files::WriteBytes(books + L"\\b.bin", std::string(1024, 'b'));
  const FILETIME written = Utc(2015, 3, 7, 14, 5, 9);
  testing_files::SetWriteTime(books + L"\\Images", written);
  testing_files::SetWriteTime(books + L"\\a.txt", written);
  testing_files::SetWriteTime(books + L"\\b.bin", Utc(2015, 3, 8, 0, 0, 0));
  if (chinese_on_disk) {
    testing_files::WriteBytes(books + L"\\" + chinese, std::string(1023, 'j'));
    testing_files::SetWriteTime(books + L"\\" + chinese, written);
  }
  testing_files::SetWriteTime(L"C:\\", Utc(2015, 3, 1, 9, 30, 0));  // the ".." row

  fake::Engine engine;
  // The URL has no slash at the end, yet the page must name the folder with its final backslash.
  const fake::Served served = fake::Serve(engine, L"local://C/Books", 512);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.status_text, L"OK");
  EXPECT_EQ(served.mime_type, L"text/html");
  const std::string tmpl = ListingTemplate();
  // Kept without CR LF, to match what SplitLines returns; the line ends are put back when the full
  // page is built for the byte comparison.
  std::vector<std::string> lines = {
      "<script>start(\"C:\\\\Books\\\\\");</script>",
      "<script>addRow(\"..\",\"..\",1,\"0 B\",\"2015/3/1 9:30:00\");</script>",
      "<script>addRow(\"Images\",\"Images\",1,\"0 B\",\"2015/3/7 14:05:09\");</script>",
      "<script>addRow(\"a.txt\",\"a.txt\",0,\"1.5 kB\",\"2015/3/7 14:05:09\");</script>",
      "<script>addRow(\"b.bin\",\"b.bin\",0,\"1.0 kB\",\"2015/3/8\");</script>",
  };
  const std::string chinese_row =
      "<script>addRow(\"\\u56FE\\u7247.jpg\",\"\\u56FE\\u7247.jpg\",0,\"1023 B\","
      "\"2015/3/7 14:05:09\");</script>";
  if (chinese_on_disk) {
    lines.push_back(chinese_row);
  } else {
    // Its first byte in 936 (CD) sorts it after every ASCII name.
    const std::vector<FolderEntry> entries = {{chinese, 1023, written, FILE_ATTRIBUTE_ARCHIVE},
                                              {L"b.bin", 1024, Utc(2015, 3, 8, 0, 0, 0), 0}};
    // The entries go in the wrong way round, so the sort has to put b.bin first. That makes three
    // lines: the start line, b.bin, which is still the last of the expected lines, and the row
    // with the Chinese name.
    const std::vector<std::string> rows = SplitLines(Lines(entries, regional, 936));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], lines.back());
    EXPECT_EQ(rows[2], chinese_row);
  }
  std::string expected = tmpl;
  for (const std::string& line : lines) expected += line + "\r\n";
  ASSERT_EQ(served.body.compare(0, tmpl.size(), tmpl), 0) << "the template comes first";
  EXPECT_EQ(SplitLines(served.body.substr(tmpl.size())), lines);
  // The length announced to the engine must count the whole body in bytes, template included.
  EXPECT_EQ(served.length, static_cast<int64_t>(expected.size()));
  // Compared as a bool, so a mismatch prints the short message and not two whole pages; the line
  // comparison above shows which row differs.
  EXPECT_TRUE(served.body == expected) << "byte for byte";
}

}  // namespace
