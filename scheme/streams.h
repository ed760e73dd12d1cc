// The byte streams a local response is read from: an open file, or a page
// built in memory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/handles.h"

// A readable byte stream with a known size.
class ByteStream {
 public:
  ByteStream() = default;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;
  virtual ~ByteStream() = default;

  // Copies up to count bytes from the position on; 0 at the end and on a read error.
  virtual int Read(void* buffer, int count) = 0;
  // The whole size in bytes, whatever the position.
  virtual int64_t Size() = 0;
  // Moves the position to offset bytes from the start.
  virtual void SetPosition(int64_t offset) = 0;
};

// A file opened read-only; the handle stays open as long as the stream lives.
class FileStream : public ByteStream {
 public:
  // Opens path at position 0, shared for reading and writing but not deletion; throws EFOpenError.
  static std::unique_ptr<FileStream> OpenRead(const std::string& path);
  // The same through the wide call, for a path the code page cannot hold.
  static std::unique_ptr<FileStream> OpenRead(const std::wstring& path);

  int Read(void* buffer, int count) override;
  int64_t Size() override;
  void SetPosition(int64_t offset) override;
  // True for a file on a disk, false for a device, a pipe or a console.
  bool IsDiskFile() const { return GetFileType(file_.get()) == FILE_TYPE_DISK; }

 private:
  explicit FileStream(FileHandle file) : file_(std::move(file)) {}
  FileHandle file_;
};

// Bytes held in memory.
class MemoryStream : public ByteStream {
 public:
  // A stream over bytes, at position 0.
  explicit MemoryStream(std::string bytes = std::string()) : bytes_(std::move(bytes)) {}

  int Read(void* buffer, int count) override;
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  void SetPosition(int64_t offset) override;

 private:
  std::string bytes_;
  size_t position_ = 0;
};
