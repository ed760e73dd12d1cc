// What a path names on disk: the one question the viewer asks the file
// system about a path it is handed.
#pragma once

#include <string>

enum class FileKind {
  kNothing,  // no such file or folder, or one the system cannot read
  kFile,
  kFolder,
};

// What the path names, by its attributes: a wide path, or one in the ANSI
// code page.
FileKind FileKindOf(const std::wstring& path);
FileKind FileKindOf(const std::string& path);
