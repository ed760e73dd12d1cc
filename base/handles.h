// Single owners of the system handles the viewer opens: each closes
// its handle once, cannot be copied and may be moved.
#pragma once

#include <windows.h>

#include <utility>

// What an owner holds when it holds no handle.
enum class NoHandle { kNull, kInvalidValue };

// Owns one handle of type H, closed with Close; None says which value
// means no handle.
template <typename H, auto Close, NoHandle None = NoHandle::kNull>
class UniqueHandle {
 public:
  explicit UniqueHandle(H h = Empty()) : h_(h) {}
  ~UniqueHandle() {
    if (h_ != Empty()) Close(h_);
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, Empty())) {}
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  H get() const { return h_; }
  // For an open call to fill in; only on an empty owner.
  H* receive() { return &h_; }

 private:
  static H Empty() {
    if constexpr (None == NoHandle::kInvalidValue)
      return INVALID_HANDLE_VALUE;
    else
      return nullptr;
  }
  H h_;
};

// A file handle from CreateFile.
using FileHandle = UniqueHandle<HANDLE, &CloseHandle, NoHandle::kInvalidValue>;
// A find handle from FindFirstFileA.
using FindHandle = UniqueHandle<HANDLE, &FindClose, NoHandle::kInvalidValue>;
// An open registry key from RegOpenKeyExA.
using RegKey = UniqueHandle<HKEY, &RegCloseKey>;
// A kernel object handle that is null when empty: a mutex, a file mapping,
// a process.
using KernelHandle = UniqueHandle<HANDLE, &CloseHandle>;
// A GDI object of type T (a brush, a pen, a font, a bitmap).
template <typename T>
using GdiObject = UniqueHandle<T, &DeleteObject>;
// A memory device context from CreateCompatibleDC.
using MemoryDc = UniqueHandle<HDC, &DeleteDC>;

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
