#include "scheme/streams.h"

#include <algorithm>
#include <cstring>

#include "base/ansi_text.h"
#include "base/errors.h"

std::unique_ptr<FileStream> FileStream::OpenRead(const std::string& path) {
  // Other programs may go on reading and writing the file while it is
  // served; only deleting and renaming it wait until the handler is gone.
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    // Taken before anything else runs: converting the path for the exception may overwrite the
    // thread's last error.
    const DWORD code = GetLastError();
    throw EFOpenError(AnsiToWide(path), code);
  }
  return std::unique_ptr<FileStream>(new FileStream(std::move(file)));
}

std::unique_ptr<FileStream> FileStream::OpenRead(const std::wstring& path) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) throw EFOpenError(path, GetLastError());
  return std::unique_ptr<FileStream>(new FileStream(std::move(file)));
}

int FileStream::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  DWORD read = 0;
  if (!ReadFile(file_.get(), buffer, static_cast<DWORD>(count), &read, nullptr)) return 0;
  return static_cast<int>(read);
}

int64_t FileStream::Size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file_.get(), &size)) return 0;
  return size.QuadPart;
}

void FileStream::SetPosition(int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  SetFilePointerEx(file_.get(), to, nullptr, FILE_BEGIN);
}

int MemoryStream::Read(void* buffer, int count) {
  if (count <= 0 || position_ >= bytes_.size()) return 0;
  // Clamped to what is left: with 10 bytes held, position 8 and count 5, n is 2, and the next call
  // returns 0.
  const size_t n = std::min(bytes_.size() - position_, static_cast<size_t>(count));
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return static_cast<int>(n);
}

void MemoryStream::SetPosition(int64_t offset) {
  position_ = offset < 0 ? 0 : static_cast<size_t>(offset);
}
