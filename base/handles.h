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

// A GDI object of type T (a brush, a pen, a font, a bitmap).
template <typename T>
struct GdiObjectKind {
  using Handle = T;
  static T Empty() { return nullptr; }
  static void Close(T h) { DeleteObject(h); }
};
template <typename T>
using GdiObject = UniqueHandle<GdiObjectKind<T>>;

// A memory device context from CreateCompatibleDC.
struct MemoryDcKind {
  using Handle = HDC;
  static HDC Empty() { return nullptr; }
  static void Close(HDC h) { DeleteDC(h); }
};
using MemoryDc = UniqueHandle<MemoryDcKind>;

// The screen's device context, from GetDC(nullptr) until the owner goes.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// Selects an object into a device context for the owner's lifetime, then
// puts back the one it replaced; the object must outlive the owner.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  ~Selection() { SelectObject(dc_, old_); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};
