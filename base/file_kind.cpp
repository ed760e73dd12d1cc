#include "base/file_kind.h"

#include <windows.h>

namespace {

FileKind KindOfAttributes(DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kNothing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder : FileKind::kFile;
}

}  // namespace

FileKind FileKindOf(const std::wstring& path) {
  return path.empty() ? FileKind::kNothing : KindOfAttributes(GetFileAttributesW(path.c_str()));
}

FileKind FileKindOf(const std::string& path) {
  return path.empty() ? FileKind::kNothing : KindOfAttributes(GetFileAttributesA(path.c_str()));
}
