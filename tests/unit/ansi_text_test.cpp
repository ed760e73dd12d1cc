// Texts in the ANSI code page: a path's file type.
#include <gtest/gtest.h>

#include <string>

#include "base/ansi_text.h"

namespace {

TEST(FileExtension, LastDotBeforeAnySeparator) {
  const struct {
    std::string path;
    UINT code_page;
    std::string extension;
  } cases[] = {
      {"C:\\a.txt", 1252, ".txt"},
      {"C:\\a.tar.gz", 1252, ".gz"},
      {"C:\\a.b\\c", 1252, ""},
      {"C:\\noext", 1252, ""},
      {"a.b:c", 1252, ""},
      {"C:\\a.", 1252, "."},
      {"", 1252, ""},
      {"C:\\x.\x81\x5C", 936, ".\x81\x5C"},  // 5C ends a double-byte character
      {"C:\\x.\x81\x5C", 1252, ""},          // here it is a backslash
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileExtension(c.path, c.code_page), c.extension);
  }
}

}  // namespace
