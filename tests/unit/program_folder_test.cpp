// The program folder and the files of the publication in it: the folder's
// forms, the entry page's address, the title file's first line and the
// caption.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "shell/program_folder.h"

namespace {

TEST(ProgramFolder, Forms) {
  const struct {
    const wchar_t* exe;
    const wchar_t* folder;       // with its trailing separator
    const wchar_t* working_dir;  // without it, but for a root
  } cases[] = {
      {L"C:\\Books\\viewer.exe", L"C:\\Books\\", L"C:\\Books"},
      {L"C:\\viewer.exe", L"C:\\", L"C:\\"},
      {L"C:viewer.exe", L"C:", L"C:"},
      {L"\\\\server\\share\\viewer.exe", L"\\\\server\\share\\", L"\\\\server\\share"},
      {L"\\\\viewer.exe", L"\\\\", L"\\\\"},
      {L"viewer.exe", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    std::wstring folder = FolderOfPath(c.exe);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(ExcludeTrailingSeparator(folder), c.working_dir);
    EXPECT_EQ(folder + L"flipbook.html",
              std::wstring(c.folder) + L"flipbook.html");
  }
}

TEST(PublicationAddress, PlainPathUnlessTheEngineWouldMisreadIt) {
  const struct {
    const wchar_t* path;
    const wchar_t* address;
  } cases[] = {
      {L"C:\\Books\\flipbook.html", L"C:\\Books\\flipbook.html"},
      {L"C:\\My Books; 2\\flipbook.html", L"C:\\My Books; 2\\flipbook.html"},
      {L"C:\\Books #1\\flipbook.html", L"file:///C:/Books %231/flipbook.html"},
      {L"C:\\100%\\flipbook.html", L"file:///C:/100%25/flipbook.html"},
      {L"C:\\a%41#\\flipbook.html", L"file:///C:/a%2541%23/flipbook.html"},
      {L"\\\\server\\share #1\\flipbook.html", L"file://server/share %231/flipbook.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.address);
    EXPECT_EQ(PublicationAddress(c.path), c.address);
  }
}

TEST(TitleFile, FirstLine) {
  const struct {
    std::string bytes;
    const wchar_t* caption;  // null: no line at all
  } cases[] = {
      {"Seasons\r\nsecond", L"Seasons"},
      {"\r\nsecond", L""},
      {"one line", L"one line"},
      {"lf\nsecond", L"lf"},
      {"cr\rsecond", L"cr"},
      {"", nullptr},
      {std::string("\0after", 6), nullptr},
      {std::string("ab\0cd\r\n", 7), L"ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::optional<std::wstring> line = FirstLineOf(c.bytes, 1252);
    if (c.caption == nullptr) {
      EXPECT_FALSE(line.has_value());
    } else {
      ASSERT_TRUE(line.has_value());
      EXPECT_EQ(*line, c.caption);
    }
  }
}

// A title as editors write it, read on systems of code pages 1252 and 936:
// a byte-order mark decides; without one, UTF-8 where the bytes are UTF-8
// and hold more than ASCII, but on the double-byte code page only where
// the UTF-8 reading holds a character beyond U+07FF. Titles in the code
// page read as they always have, also short ones of code page 936 whose
// bytes happen to be UTF-8 as well; of code page 1252 only mojibake is
// UTF-8 as well. Null: a title of the other code page, garbled either way.
TEST(TitleFile, EncodingsEditorsWrite) {
  const std::string german_utf8 = "Hafen-Almanach f\xC3\xBC" "r Leser";
  const wchar_t german[] = L"Hafen-Almanach f\u00FCr Leser";
  const struct {
    const char* what;
    std::string bytes;
    const wchar_t* on_1252;
    const wchar_t* on_936;
  } cases[] = {
      // Marked: the mark decides and is not shown.
      {"UTF-8 marked", "\xEF\xBB\xBF" + german_utf8 + "\r\nnext", german, german},
      {"UTF-8 marked, not UTF-8", "\xEF\xBB\xBF\xFC" "ber", L"\uFFFD" L"ber", L"\uFFFD" L"ber"},
      {"UTF-16 LE", std::string("\xFF\xFE" "W\0\xFC\0\r\0\n\0x\0", 12), L"W\u00FC", L"W\u00FC"},
      {"UTF-16 BE", std::string("\xFE\xFF\x4E\x66\0!\0\0\0x", 10), L"\u4E66!", L"\u4E66!"},
      {"UTF-16 LE, a lone byte at the end", std::string("\xFF\xFE" "A\0B", 5), L"A", L"A"},
      {"UTF-16 LE, empty", std::string("\xFF\xFE\0\0", 4), nullptr, nullptr},
      // UTF-16 without a mark, known by its zero bytes.
      {"UTF-16 LE unmarked", std::string("C\0h\0a\0p\0t\0e\0r\0\r\0\n\0x\0", 20),
       L"Chapter", L"Chapter"},
      {"UTF-16 BE unmarked", std::string("\0C\0a\0f\0\xE9\0\n", 10), L"Caf\u00E9",
       L"Caf\u00E9"},
      {"UTF-16 LE unmarked, a few units beyond Latin",
       std::string("B\0o\0o\0k\0 \0\x66\x4E\0\0", 14), L"Book \u4E66", L"Book \u4E66"},
      {"UTF-16 LE unmarked, one letter", std::string("A\0", 2), L"A", L"A"},
      // A zero that ends a text in a code page is no UTF-16.
      {"cp1252 ended by a zero", std::string("Title\0", 6), L"Title", L"Title"},
      {"cp1252, a zero after the line", std::string("Ab\r\n\0\0\0\0", 8), L"Ab", L"Ab"},
      // Unmarked UTF-8.
      {"UTF-8 Latin", german_utf8, german, L"Hafen-Almanach f\u7709r Leser"},
      {"UTF-8 Chinese", "\xE4\xB9\xA6 Book", L"\u4E66 Book", L"\u4E66 Book"},
      {"UTF-8 Greek", "\xCE\x95\xCE\xBB", L"\u0395\u03BB", L"\u8798\u4F4D"},
      {"ASCII", "Plain title", L"Plain title", L"Plain title"},
      // Code page 1252 as always.
      {"cp1252", "Caf\xE9 \xA9 2015", L"Caf\u00E9 \u00A9 2015", nullptr},
      {"cp1252 sharp s", "Gr\xF6\xDF" "e", L"Gr\u00F6\u00DF" L"e", L"Gr\u9C9E" L"e"},
      {"cp1252 quotes", "L\x92\xE9t\xE9", L"L\u2019\u00E9t\u00E9", nullptr},
      {"cp1252 that only mojibake makes UTF-8", "\xC2\xA9", L"\u00A9", L"\u6F0F"},
      // Code page 936 as always, also where the bytes are UTF-8 too.
      {"cp936", "\xD6\xD0\xCE\xC4", nullptr, L"\u4E2D\u6587"},
      {"cp936, one character that is UTF-8 too", "\xC2\xA1", L"\u00A1", L"\u9686"},
      {"cp936, another", "\xCA\xAB", L"\u02AB", L"\u8BD7"},
      {"cp936, two that are UTF-8 too", "\xC2\xAB\xCE\xAD", L"\u00AB\u03AD", L"\u82A6\u82C7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring none = L"(none)";
    for (const auto& [code_page, caption] : {std::make_pair(1252u, c.on_1252),
                                             std::make_pair(936u, c.on_936)}) {
      SCOPED_TRACE(code_page);
      const std::wstring line = FirstLineOf(c.bytes, code_page).value_or(none);
      if (caption != nullptr) {
        EXPECT_EQ(line, caption);
      } else if (c.bytes.size() == 4 && c.bytes[0] == '\xFF') {
        EXPECT_EQ(line, none);
      }
    }
  }
}

// The reader stops where the first line ends, in the file's units.
TEST(TitleFile, FirstLineEndsInTheFilesUnits) {
  const size_t none = std::string::npos;
  const struct {
    std::string bytes;
    size_t end;
  } cases[] = {
      {"First\r\nnext", 6},
      {"\xEF\xBB\xBF" "A\nB", 5},
      {std::string("A\0B", 3), 2},
      {"no end", none},
      {std::string("\xFF\xFE" "A\0\r\0\n\0", 8), 6},
      {std::string("\xFF\xFE" "A\0B\0\0\0", 8), 8},
      {std::string("\xFE\xFF\0A\0\n", 6), 6},
      {std::string("\xFF\xFE\x0D\x4E", 4), none},  // U+4E0D, no line end
      {std::string("T\0o\0\r\0\n\0", 8), 6},   // UTF-16 LE without a mark
      {std::string("\xFF\xFE" "A\0\r", 5), none},  // half a unit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FirstLineEnd(c.bytes), c.end);
  }
}

// A title file's first line is the caption; one without a line at all
// gives the untitled caption, an empty first line none: the page's title.
TEST(TitleFile, Caption) {
  const struct {
    std::string bytes;
    std::optional<std::wstring> caption;
  } cases[] = {
      {"Seasons\r\nsecond", L"Seasons"},
      {"", L"Flipbook Publication"},
      {std::string("\0", 1), L"Flipbook Publication"},
      {"\r\nsecond", std::nullopt},
      {"\xEF\xBB\xBF\r\n", std::nullopt},
      {std::string("\xFF\xFE\n\0T\0", 6), std::nullopt},
      {" ", L" "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(CaptionFromTitleFile(c.bytes, 1252), c.caption);
  }
}

TEST(Caption, TitleFileThenPageTitleThenFolderName) {
  const std::wstring long_title(kTitleFileLimit + 5, L'T');
  // A pair of surrogates that the cut would split.
  const std::wstring split_pair =
      std::wstring(kTitleFileLimit - 1, L'T') + L"\xD83D\xDCD6" + L"more";
  const struct {
    std::optional<std::wstring> file;
    std::wstring page;
    const wchar_t* folder;
    std::wstring caption;
  } cases[] = {
      {L"Seasons", L"Page 3", L"C:\\Books\\Lane\\", L"Seasons"},
      {L"", L"Page 3", L"C:\\Books\\Lane\\", L""},
      {std::nullopt, L"Page 3", L"C:\\Books\\Lane\\", L"Page 3"},
      {std::nullopt, L"", L"C:\\Books\\Lane\\", L"Lane"},
      {std::nullopt, L"", L"C:\\", L"C:"},
      {std::nullopt, L"", L"\\\\server\\share\\", L"share"},
      {std::nullopt, L"", L"C:\\Books\\\u51fa\u7248\\", L"\u51fa\u7248"},
      {std::nullopt, long_title, L"C:\\Books\\", std::wstring(kTitleFileLimit, L'T')},
      {std::nullopt, split_pair, L"C:\\Books\\", std::wstring(kTitleFileLimit - 1, L'T')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.folder << " " << c.page.substr(0, 20));
    EXPECT_EQ(WindowCaption(c.file, c.page, c.folder), c.caption);
  }
}

TEST(TitleFile, ReadStopsAfterTheFirstLine) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::wstring path = std::wstring(dir) + L"title-read-test.dat";
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string content = "First\r\n" + std::string(100000, 'x');
  DWORD written;
  WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(h);
  EXPECT_EQ(ReadFirstLineBytes(path), "First\r");
  // A first line of 16 MiB: the caption is what the first 64 KiB hold.
  HANDLE big = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(big, INVALID_HANDLE_VALUE);
  const std::string mebibyte(1 << 20, 'T');
  for (int i = 0; i < 16; ++i)
    WriteFile(big, mebibyte.data(), static_cast<DWORD>(mebibyte.size()), &written, nullptr);
  CloseHandle(big);
  EXPECT_EQ(ReadFirstLineBytes(path), std::string(kTitleFileLimit, 'T'));
  // UTF-16: its zero bytes end nothing, its line end does.
  HANDLE wide = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(wide, INVALID_HANDLE_VALUE);
  const std::string utf16("\xFF\xFEO\0n\0e\0\r\0\n\0T\0w\0o\0", 18);
  WriteFile(wide, utf16.data(), static_cast<DWORD>(utf16.size()), &written, nullptr);
  CloseHandle(wide);
  EXPECT_EQ(ReadFirstLineBytes(path), utf16.substr(0, 10));
  EXPECT_EQ(FirstLineOf(ReadFirstLineBytes(path), 1252), std::wstring(L"One"));

  // Held open without sharing by another program: the failure names the file.
  h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  try {
    ReadFirstLineBytes(path);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message().find(L"Cannot open file \"" + path + L"\". "), 0u)
        << e.Message().c_str();
  }
  CloseHandle(h);
  DeleteFileW(path.c_str());
}

}  // namespace
