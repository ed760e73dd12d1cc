// What a path names on disk: the one question the viewer asks the file
// system about a path it is handed.
#pragma once

#include <string>

enum class FileKind {
  kNothing,  // no such file or folder, or one the system cannot read
  kFile,
  kFolder,
};

// What the wide path names, by its attributes.
FileKind FileKindOf(const std::wstring& path);
