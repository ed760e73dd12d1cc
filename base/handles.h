// Single owners of the system handles the viewer opens: each closes
// its handle once, cannot be copied and may be moved.
#pragma once

#include <windows.h>

#include <utility>

// Owns one handle of the kind Kind describes: its type (Handle), the value
// that means none (Empty) and the call that closes it (Close).
template <typename Kind>
class UniqueHandle {
 public:
  using Handle = typename Kind::Handle;

  explicit UniqueHandle(Handle h = Kind::Empty()) : h_(h) {}
  ~UniqueHandle() {
    if (h_ != Kind::Empty()) Kind::Close(h_);
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, Kind::Empty())) {}
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  Handle get() const { return h_; }
  // For an open call to fill in; only on an empty owner.
  Handle* receive() { return &h_; }

 private:
  Handle h_;
};

// A file handle from CreateFile.
struct FileHandleKind {
  using Handle = HANDLE;
  static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
using FileHandle = UniqueHandle<FileHandleKind>;

// A find handle from FindFirstFileA.
struct FindHandleKind {
  using Handle = HANDLE;
  static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { FindClose(h); }
};
using FindHandle = UniqueHandle<FindHandleKind>;

// An open registry key from RegOpenKeyExA.
struct RegKeyKind {
  using Handle = HKEY;
  static HKEY Empty() { return nullptr; }
  static void Close(HKEY h) { RegCloseKey(h); }
};
using RegKey = UniqueHandle<RegKeyKind>;

// A kernel object handle that is null when empty: a mutex, a file mapping,
// a process.
struct KernelHandleKind {
  using Handle = HANDLE;
  static HANDLE Empty() { return nullptr; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
using KernelHandle = UniqueHandle<KernelHandleKind>;
