// Single owners of the system handles the viewer opens: each closes
// its handle once, cannot be copied and may be moved.
#pragma once

#include <windows.h>

#include <utility>

// Owns a file handle from CreateFile.
class FileHandle {
 public:
  explicit FileHandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~FileHandle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  FileHandle(FileHandle&& o) noexcept : h_(std::exchange(o.h_, INVALID_HANDLE_VALUE)) {}
  FileHandle& operator=(FileHandle&& o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Owns a find handle from FindFirstFileA.
class FindHandle {
 public:
  explicit FindHandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~FindHandle() {
    if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  FindHandle(FindHandle&& o) noexcept : h_(std::exchange(o.h_, INVALID_HANDLE_VALUE)) {}
  FindHandle& operator=(FindHandle&& o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Owns an open registry key from RegOpenKeyExA.
class RegKey {
 public:
  explicit RegKey(HKEY h = nullptr) : h_(h) {}
  ~RegKey() {
    if (h_ != nullptr) RegCloseKey(h_);
  }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  RegKey(RegKey&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  RegKey& operator=(RegKey&& o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  HKEY get() const { return h_; }
  // For the open call to fill in; only on an empty owner.
  HKEY* receive() { return &h_; }

 private:
  HKEY h_;
};

// Owns a kernel object handle that is null when empty: a mutex, a file
// mapping, a process.
class KernelHandle {
 public:
  explicit KernelHandle(HANDLE h = nullptr) : h_(h) {}
  ~KernelHandle() {
    if (h_ != nullptr) CloseHandle(h_);
  }
  KernelHandle(const KernelHandle&) = delete;
  KernelHandle& operator=(const KernelHandle&) = delete;
  KernelHandle(KernelHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  KernelHandle& operator=(KernelHandle&& o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};
