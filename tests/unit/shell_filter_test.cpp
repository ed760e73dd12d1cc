// What the shell may be given: the addresses that may reach it, as it
// receives them, and what a folder goes as.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "policy/shell_filter.h"

namespace {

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

}  // namespace
