#include "base/file_kind.h"

#include <windows.h>

FileKind FileKindOf(const std::wstring& path) {
  if (path.empty()) return FileKind::kNothing;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kNothing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder : FileKind::kFile;
}
