// What a path names on disk, for wide paths and paths in the code page.
#include <gtest/gtest.h>

#include <string>

#include "base/file_kind.h"
#include "tests/unit/temp_folder.h"

namespace {

using testing_files::TempFolder;

TEST(FileKind, FileFolderOrNothing) {
  TempFolder temp;
  const std::wstring file = temp.File(L"a.txt", "x");
  const std::wstring folder = temp.Folder(L"sub");
  const struct {
    std::wstring path;
    FileKind kind;
  } cases[] = {
      {file, FileKind::kFile},
      {folder, FileKind::kFolder},
      {folder + L"\\", FileKind::kFolder},
      {temp / L"missing.txt", FileKind::kNothing},
      {L"", FileKind::kNothing},
      {file + L"\\", FileKind::kNothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(FileKindOf(c.path), c.kind);
    EXPECT_EQ(FileKindOf(std::string(c.path.begin(), c.path.end())), c.kind);
  }
}

}  // namespace
