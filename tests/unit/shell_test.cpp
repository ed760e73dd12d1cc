// The viewer shell's plain logic: the key rule, the program folder forms,
// the title file's first line, the caption, the restored bounds, the shell's safety check and the error texts.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/program_folder.h"
#include "policy/shell_filter.h"
#include "shell/popup.h"

namespace {

TEST(KeyAction, OnlyTheBareKeysAct) {
  const struct {
    UINT key;
    bool shift, ctrl, alt;
    KeyAction action;
  } cases[] = {
      {VK_F11, false, false, false, KeyAction::kEnterFullscreen},
      {VK_ESCAPE, false, false, false, KeyAction::kExitFullscreen},
      {VK_F5, false, false, false, KeyAction::kReload},
      {VK_F11, true, false, false, KeyAction::kNone},
      {VK_F5, false, true, false, KeyAction::kNone},
      {VK_ESCAPE, true, false, false, KeyAction::kNone},
      {VK_F11, false, false, true, KeyAction::kNone},
      {VK_F5, true, true, true, KeyAction::kNone},
      {'A', false, false, false, KeyAction::kNone},
      {VK_F12, false, false, false, KeyAction::kNone},
      {VK_RETURN, false, false, false, KeyAction::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << c.shift << c.ctrl << c.alt);
    EXPECT_EQ(KeyActionFor(c.key, c.shift, c.ctrl, c.alt), c.action);
  }
}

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
    std::wstring folder = ExtractFilePath(c.exe);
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

TEST(RestoredBounds, LayoutWhereItFitsElseShrunkAndCentred) {
  const RECT design = {342, 240, 342 + 928, 240 + 480};
  const SIZE minimum = {400, 300};
  const struct {
    RECT work;
    RECT expected;
  } cases[] = {
      {{0, 0, 1920, 1040}, design},
      {{0, 0, 1270, 720}, design},  // exactly
      {{0, 0, 1024, 728}, {48, 124, 48 + 928, 124 + 480}},
      {{0, 0, 800, 560}, {0, 40, 800, 520}},
      // A taskbar at the top or left, a monitor left of the primary one.
      {{0, 100, 1280, 1024}, design},
      {{400, 0, 1280, 1024}, {400, 272, 1280, 752}},
      {{-1024, 0, 0, 768}, {-976, 144, -976 + 928, 144 + 480}},
      // Smaller than the minimum: the minimum wins, centred.
      {{0, 0, 320, 240}, {-40, -30, 360, 270}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.work.left << "," << c.work.top << " " << c.work.right
                                    << "x" << c.work.bottom);
    const RECT r = FitRestoredBounds(design, c.work, minimum);
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{c.expected.left, c.expected.top, c.expected.right,
                                 c.expected.bottom}));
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

// The folders that exist, for the shell check.
bool FixtureFolder(const std::string& path) {
  return path == "C:\\Books\\" || path == "C:\\Books" || path == "C:\\Books\\.." ||
         path == "C:\\My.App";
}

TEST(ShellTarget, WhatMayReachTheShell) {
  const std::string pathext = ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC;.PY";
  const struct {
    const char* address;
    bool safe;
  } cases[] = {
      {"", true},
      {"http://example.org/", true},
      {"HTTPS://example.org/a.exe", true},
      {"ftp://example.org/x", true},
      {"mailto:reader@example.org", true},
      {"tel:+15550100", true},
      // The viewer's own scheme has no program on Windows: such an address
      // reaches the shell only as the path it names (HandedOnTarget).
      {"local://C/Books/", false},
      // Documents and folders.
      {"file:///C:/Books/a.pdf", true},
      {"file:///C:/Books/My%20Notes.txt", true},
      {"file:///C:/Books/", true},
      {"file:/C:/Books/a.pdf", true},
      {"C:\\Books\\a.pdf", true},
      {"C:/Books/a.pdf", true},
      {"C:\\Books\\", true},
      {"C:\\Books", true},
      {"C:\\Books\\..", true},
      {"C:\\My.App", true},  // a folder, whatever its name
      {"chapter2.html", true},
      {"file:///C:/Books/a.pdf#page=2", true},
      {"C:\\Books\\Report.DOCX", true},
      {"C:\\Books\\clip.webm", true},
      {"C:\\Books\\pictures.zip", true},
      {"C:\\Books\\song.opus", true},
      // Programs, scripts and links to them, however they are written.
      {"file:///C:/Windows/system32/calc.exe", false},
      {"file:///C:/a.ex%65", false},
      {"file:///C:/a.EXE", false},
      {"C:\\a.bat", false},
      {"C:\\a.exe.", false},
      {"C:\\a.exe .", false},
      {"C:\\tool.py", false},
      {"C:\\x.lnk", false},
      {"C:\\x.hta", false},
      {"C:\\x.ps1", false},
      {"C:\\x.reg", false},
      {"C:\\x.msi", false},
      {"C:\\Windows\\notepad", false},
      {"notepad", false},
      {"C:\\Missing\\", false},  // no folder of that name
      {"file:///C:/a.exe#.pdf", false},
      {"file:///C:/a.exe?.pdf", false},
      {"C:\\a.txt:evil.exe", false},
      // Cut at a control character, or expanded by the shell.
      {"file:///C:/a.exe%00.pdf", false},
      {"file:///C:/a.bat%00.txt", false},
      {"file:///C:/a%0A.pdf", false},
      {"C:\\a.%E%", false},
      {"file:///C:/a.%25E%25", false},
      {"C:\\%TEMP%\\a.pdf", false},
      // Other machines.
      {"\\\\server\\share\\a.pdf", false},
      {"//server/share/a.pdf", false},
      {"file://server/share/a.pdf", false},
      {"file:////server/share/a.pdf", false},
      // Every other scheme.
      {"javascript:alert(1)", false},
      {"ms-msdt:/id PCWDiagnostic", false},
      {"search-ms:query=x", false},
      {"shell:startup", false},
      {"data:text/html,x", false},
      // Control characters and padding the shell would trim.
      {"http://a/\n", false},
      {" calc.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(IsSafeShellTarget(c.address, pathext, &FixtureFolder), c.safe);
  }
  // The standard program types stay blocked when PATHEXT is empty, and a
  // document type on PATHEXT is a program type.
  EXPECT_FALSE(IsSafeShellTarget("C:\\a.exe", "", &FixtureFolder));
  EXPECT_FALSE(IsSafeShellTarget("C:\\a.pdf", ".EXE; .PDF", &FixtureFolder));
}

TEST(ShellTarget, TypesThatRunCodeNeverReachIt) {
  const char* const types[] = {"appref-ms", "application", "jnlp", "settingcontent-ms", "pyw",
                               "xbap", "diagcab", "appinstaller", "website", "wsc", "gadget",
                               "msix", "psc1", "library-ms", "exe", "scr", "cpl", "url"};
  for (const char* type : types) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(IsSafeShellTarget(std::string("C:\\Books\\a.") + type, "", &FixtureFolder));
    EXPECT_FALSE(IsSafeShellTarget(std::string("file:///C:/Books/a.") + type, "", &FixtureFolder));
  }
}

TEST(ShellTarget, LengthCap) {
  const std::string head = "http://example.test/";
  EXPECT_TRUE(IsSafeShellTarget(head + std::string(kMaxShellAddress - head.size(), 'a'), "",
                                &FixtureFolder));
  EXPECT_FALSE(IsSafeShellTarget(head + std::string(kMaxShellAddress + 1 - head.size(), 'a'),
                                 "", &FixtureFolder));
  EXPECT_FALSE(IsSafeShellTarget(head + std::string(5000, 'a'), "", &FixtureFolder));
}

// A bare folder name is the shell's to complete, and it completes it to a
// program of that name first: every folder form goes as one absolute path.
TEST(ShellTarget, FoldersGoAsAbsolutePathsWithASeparator) {
  const auto folder = [](const std::wstring& path) {
    return path == L"C:\\pub\\Chapters" || path == L"C:\\x\\Chapters" ||
           path == L"D:\\Chapters" || path == L"C:\\pub";
  };
  const struct {
    const char* address;
    const char* target;
  } cases[] = {
      {"Chapters", "C:\\pub\\Chapters\\"},
      {".\\Chapters", "C:\\pub\\Chapters\\"},
      {"Chapters\\", "C:\\pub\\Chapters\\"},
      {"Chapters.", "C:\\pub\\Chapters\\"},
      {"..\\pub\\Chapters", "C:\\pub\\Chapters\\"},
      {".", "C:\\pub\\"},
      {"C:\\x\\Chapters", "C:\\x\\Chapters\\"},
      {"C:\\x\\Chapters\\", "C:\\x\\Chapters\\"},
      {"C:/x/Chapters", "C:\\x\\Chapters\\"},
      {"\\x\\Chapters", "C:\\x\\Chapters\\"},
      {"C:Chapters", "C:\\pub\\Chapters\\"},
      {"D:Chapters", "D:\\Chapters\\"},
      {"file:///C:/x/Chapters", "C:\\x\\Chapters\\"},
      {"file:///C:/x/Chapters/", "C:\\x\\Chapters\\"},
      {"file:///C:/x/Ch%61pters", "C:\\x\\Chapters\\"},
      {"file:/C:/x/Chapters", "C:\\x\\Chapters\\"},
      // Not folders, or not local paths: as they are.
      {"file:///C:/x/Chapters?part=2", "file:///C:/x/Chapters?part=2"},
      {"file:///C:/x/Chapters#top", "file:///C:/x/Chapters#top"},
      {"notes.epub", "notes.epub"},
      {"file:///C:/x/notes.epub", "file:///C:/x/notes.epub"},
      {"http://example.test/Chapters", "http://example.test/Chapters"},
      {"local://C/x/Chapters", "local://C/x/Chapters"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(ShellTarget(c.address, L"C:\\pub\\", folder), c.target);
  }
  // A program folder the code page cannot write: no folder form, and the
  // bare name is not handed on either.
  const auto any = [](const std::wstring&) { return true; };
  if (GetACP() == 1252) {
    EXPECT_EQ(ShellTarget("Chapters", L"C:\\\u4E2D\\", any), "");
  }
}

TEST(ShellAddress, NothingCanEndOrSplitTheCommandLine) {
  const struct {
    const wchar_t* url;
    const char* address;
  } cases[] = {
      {L"http://example.test/#a\" --evil-flag \"b",
       "http://example.test/#a%22%20--evil-flag%20%22b"},
      {L"https://x/a<b>c^d`e|f{g}h\\i", "https://x/a%3Cb%3Ec%5Ed%60e%7Cf%7Bg%7Dh%5Ci"},
      {L"http://x/100%", "http://x/100%25"},
      {L"http://x/%41%zz%4", "http://x/%41%25zz%254"},
      {L"http://x/#\u00E9\u4E2D", "http://x/#%C3%A9%E4%B8%AD"},  // UTF-8, as browsers do
      {L"mailto:a b@example.test", "mailto:a%20b@example.test"},
      {L"tel:+1 555", "tel:+1%20555"},
      {L"HTTP://x/ok?a=1&b=2#c", "HTTP://x/ok?a=1&b=2#c"},
      {L"http://x/\n", "http://x/\n"},  // left for the check to refuse
      // Local addresses are judged as the shell reads them, not encoded.
      {L"C:\\a b.pdf", "C:\\a b.pdf"},
      {L"file:///C:/a b.pdf", "file:///C:/a b.pdf"},
      {L"C:\\caf\u00E9.pdf", "C:\\caf\xE9.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(ShellAddress(c.url, 1252), c.address);
  }
}

TEST(ShellTarget, LocalAddressesAreHandedOnAsTheirPaths) {
  const struct {
    const wchar_t* url;
    const wchar_t* target;  // null: nothing is handed on
  } cases[] = {
      {L"local://C/Books/a.pdf?page=2#top", L"C:\\Books\\a.pdf"},
      {L"local://C/Books/a.pdf#top?x", L"C:\\Books\\a.pdf"},
      {L"LOCAL://C/Books/", L"C:\\Books\\"},
      {L"local://C/My%20Notes/a+b.txt", L"C:\\My Notes\\a b.txt"},
      // An escaped "?" or "#" is part of the name, cut or not.
      {L"local://C/a%3F.pdf?x", L"C:\\a?.pdf"},
      {L"local://C/a%23b.pdf#x", L"C:\\a#b.pdf"},
      // Decoded after the cut: an escape the cut splits is no escape.
      {L"local://C/a%2?x", nullptr},
      {L"local://C/a%zz.pdf", nullptr},
      {L"local:C/a.pdf", nullptr},
      {L"local://C", nullptr},
      // Every other address as it is.
      {L"http://example.test/a?b#c", L"http://example.test/a?b#c"},
      {L"file:///C:/a.pdf#x", L"file:///C:/a.pdf#x"},
      {L"C:\\a.pdf", L"C:\\a.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<std::wstring> target = HandedOnTarget(c.url);
    if (c.target == nullptr) {
      EXPECT_FALSE(target.has_value()) << target->c_str();
    } else {
      ASSERT_TRUE(target.has_value());
      EXPECT_EQ(*target, c.target);
    }
  }
  // The path then meets the filter of any plain path.
  EXPECT_TRUE(IsSafeShellTarget(ShellAddress(*HandedOnTarget(L"local://C/Books/a.pdf?x")), "",
                                &FixtureFolder));
  EXPECT_FALSE(IsSafeShellTarget(ShellAddress(*HandedOnTarget(L"local://C/Books/tool.exe#.pdf")),
                                 "", &FixtureFolder));
}

TEST(ErrorTexts, LastChanceAndStandardReport) {
  const void* address = reinterpret_cast<const void*>(0x1A2B);
  std::wstring digits = sizeof(void*) == 8 ? L"0000000000001A2B" : L"00001A2B";
  EXPECT_EQ(LastChanceText(L"ECefException", L"viewer.exe", address,
                           L"Invalid CEF Library version"),
            L"Exception ECefException in module viewer.exe at " + digits +
                L".\r\nInvalid CEF Library version.\r\n");
  EXPECT_EQ(LastChanceText(L"Exception", L"viewer.exe", address, L"Done."),
            L"Exception Exception in module viewer.exe at " + digits +
                L".\r\nDone.\r\n");
  EXPECT_EQ(LastChanceText(L"Exception", L"viewer.exe", address, L""),
            L"Exception Exception in module viewer.exe at " + digits + L".\r\n\r\n");
  EXPECT_EQ(WithFullStop(L"abc"), L"abc.");
  EXPECT_EQ(WithFullStop(L"abc."), L"abc.");
  EXPECT_EQ(WithFullStop(L""), L"");
}

TEST(ErrorTexts, SystemErrors) {
  EXPECT_EQ(OSErrorText(0), L"A call to an OS function failed");
  std::wstring text = OSErrorText(ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(text.find(L"System Error.  Code: 126.\r\n"), 0u) << text.c_str();
  std::wstring reason = SysErrorMessage(ERROR_MOD_NOT_FOUND);
  ASSERT_FALSE(reason.empty());
  EXPECT_NE(reason.back(), L'.');
  EXPECT_GT(reason.back(), L' ');
}

}  // namespace
