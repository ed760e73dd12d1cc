// The viewer shell's plain logic: the key rule, the program folder forms,
// the title file's first line, the shell's safety check and the error texts.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/errors.h"
#include "shell/app.h"
#include "shell/program_folder.h"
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
      // A UTF-8 mark is three ANSI characters; UTF-16 ends at its first zero.
      {"\xEF\xBB\xBFTitle", L"\u00EF\u00BB\u00BFTitle"},
      {std::string("\xFF\xFET\0i\0", 6), L"\u00FF\u00FET"},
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
      {"local://C/Books/", true},
      {"file:///C:/Books/a.pdf", true},
      {"file:///C:/Books/My%20Notes.txt", true},
      {"file:///C:/Books/", true},
      {"file:/C:/Books/a.pdf", true},
      {"C:\\Books\\a.pdf", true},
      {"C:/Books/a.pdf", true},
      {"C:\\Books\\", true},
      {"chapter2.html", true},
      {"file:///C:/Books/a.pdf#page=2", true},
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
      {"file:///C:/a.exe#.pdf", false},
      {"file:///C:/a.exe?.pdf", false},
      {"C:\\a.txt:evil.exe", false},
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
    EXPECT_EQ(IsSafeShellTarget(c.address, pathext), c.safe);
  }
  // The standard program types stay blocked when PATHEXT is empty.
  EXPECT_FALSE(IsSafeShellTarget("C:\\a.exe", ""));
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
