// The engine's runtime as a publisher ships it: which files are looked for,
// what a library's header says it is built for, and what the start-up says.
#include <gtest/gtest.h>

#include <string>

#include "engine/runtime_files.h"
#include "tests/unit/temp_folder.h"

namespace {

using testing_files::TempFolder;

// The start of a PE file: the DOS header pointing at the PE header at pe.
std::string PeHead(uint16_t machine, uint32_t pe = 0x80) {
  std::string head(pe + 24, '\0');
  head[0] = 'M';
  head[1] = 'Z';
  for (int i = 0; i < 4; ++i) head[0x3C + i] = static_cast<char>(pe >> (8 * i));
  head.replace(pe, 4, std::string("PE\0\0", 4));
  head[pe + 4] = static_cast<char>(machine & 0xFF);
  head[pe + 5] = static_cast<char>(machine >> 8);
  return head;
}

TEST(RuntimeFiles, MachineFromTheHeader) {
  const struct {
    const char* what;
    std::string head;
    uint16_t machine;
  } cases[] = {
      {"32-bit", PeHead(0x014C), 0x014C},
      {"64-bit", PeHead(0x8664), 0x8664},
      {"PE header far in", PeHead(0xAA64, 0x400), 0xAA64},
      {"not a library", "MZ but nothing else of a library", 0},
      {"no MZ", "PK\x03\x04" + std::string(200, '\0'), 0},
      {"PE header beyond the bytes", PeHead(0x8664).substr(0, 0x82), 0},
      {"no PE signature", PeHead(0x8664).replace(0x80, 2, "NE"), 0},
      {"empty", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PeMachine(c.head), c.machine);
  }
  EXPECT_EQ(MachineName(0x014C), L"32-bit Windows");
  EXPECT_EQ(MachineName(0x8664), L"64-bit Windows");
  EXPECT_EQ(MachineName(0x0200), L"another kind of Windows");
}

// The first missing in the order looked for; a folder of the name is no
// file.
TEST(RuntimeFiles, FirstMissingInOrder) {
  TempFolder folder;
  const std::wstring root = folder / L"";
  EXPECT_EQ(MissingRuntimeFile(root), L"icudtl.dat");
  for (const wchar_t* name : kRequiredRuntimeFiles) {
    if (std::wstring(name) == L"cef.pak") {
      folder.Folder(name);
      EXPECT_EQ(MissingRuntimeFile(root), L"cef.pak");
      RemoveDirectoryW((folder / name).c_str());
    }
    if (std::wstring(name).find(L'\\') != std::wstring::npos) folder.Folder(L"locales");
    folder.File(name, "");
  }
  EXPECT_EQ(MissingRuntimeFile(root), L"");
  DeleteFileW((folder / L"natives_blob.bin").c_str());
  DeleteFileW((folder / L"locales\\en-US.pak").c_str());
  EXPECT_EQ(MissingRuntimeFile(root), L"natives_blob.bin");
}

TEST(RuntimeFiles, MessagesNameTheFileAndTheFix) {
  const std::wstring runtime = RuntimeName();
  EXPECT_EQ(MissingFileMessage(L"cef.pak", L"C:\\Book\\"),
            L"The file \"cef.pak\" of the browser engine is not in the folder \"C:\\Book\".\r\n"
            L"Copy it from " + runtime + L" into that folder");
  EXPECT_EQ(MissingFileMessage(L"cef.pak", L"C:\\"),
            L"The file \"cef.pak\" of the browser engine is not in the folder \"C:\\\".\r\n"
            L"Copy it from " + runtime + L" into that folder");
  const std::wstring other = sizeof(void*) == 8 ? L"32-bit Windows" : L"64-bit Windows";
  const uint16_t other_machine = sizeof(void*) == 8 ? 0x014C : 0x8664;
  EXPECT_EQ(LibraryLoadFailure(L"C:\\Book\\libcef.dll", ERROR_BAD_EXE_FORMAT, other_machine),
            L"The browser engine \"C:\\Book\\libcef.dll\" is built for " + other +
                L", and this viewer for " + ViewerArchitecture() + L".\r\nCopy " + runtime +
                L" into \"C:\\Book\"");
  // Any other failure: the system's words, with the file where they name
  // it, and the same fix.
  const std::wstring missing = LibraryLoadFailure(L"C:\\libcef.dll", ERROR_MOD_NOT_FOUND, 0);
  EXPECT_EQ(missing.find(L"System Error.  Code: 126.\r\n"), 0u) << missing.c_str();
  EXPECT_NE(missing.find(L"\r\nThe browser engine \"C:\\libcef.dll\" cannot be loaded. Copy " +
                         runtime + L" into \"C:\\\""),
            std::wstring::npos)
      << missing.c_str();
  const std::wstring bad = LibraryLoadFailure(L"C:\\Book\\libcef.dll", ERROR_BAD_EXE_FORMAT, 0);
  EXPECT_EQ(bad.find(L"%1"), std::wstring::npos) << bad.c_str();
  EXPECT_EQ(WrongLibraryVersion(L"C:\\Book\\libcef.dll"),
            L"Invalid CEF Library version.\r\n\"C:\\Book\\libcef.dll\" is not of CEF 3 branch "
            L"2623. Copy " + runtime + L" into \"C:\\Book\"");
}

}  // namespace
