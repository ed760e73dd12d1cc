// A folder of its own for one test, removed with everything in it at the
// end, and the local URLs that name its files.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace testing_files {

inline void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(path);
      else
        DeleteFileW(path.c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_DIRECTORY);
  RemoveDirectoryW(folder.c_str());
}

// A calendar time, field by field.
inline SYSTEMTIME Fields(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                         WORD ms = 0) {
  SYSTEMTIME t = {};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  t.wMilliseconds = ms;
  return t;
}

// FILETIME of a UTC calendar time.
inline FILETIME Utc(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  const SYSTEMTIME st = Fields(year, month, day, hour, minute, second);
  FILETIME ft = {};
  EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
  return ft;
}

// Sets the last write time of a file or folder.
inline void SetWriteTime(const std::wstring& path, const FILETIME& time) {
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &time));
  CloseHandle(h);
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(h);
}

// "local://C/dir/name" for "C:\dir\name"; the path is ASCII.
inline std::wstring LocalUrl(const std::wstring& path) {
  std::wstring url = L"local://";
  url += path.substr(0, 1);
  for (size_t i = 2; i < path.size(); ++i) url += path[i] == L'\\' ? L'/' : path[i];
  return url;
}

class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int serial = 0;
    for (;;) {
      path_ = std::wstring(base) + L"vwtest" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(++serial);
      if (CreateDirectoryW(path_.c_str(), nullptr)) break;
      if (GetLastError() != ERROR_ALREADY_EXISTS) {
        ADD_FAILURE() << "cannot create a temp folder";
        break;
      }
    }
  }
  ~TempFolder() { RemoveTree(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder without a trailing backslash.
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }
  std::wstring File(const std::wstring& name, const std::string& bytes) const {
    WriteBytes(*this / name, bytes);
    return *this / name;
  }
  std::wstring Folder(const std::wstring& name) const {
    EXPECT_TRUE(CreateDirectoryW((*this / name).c_str(), nullptr));
    return *this / name;
  }

 private:
  std::wstring path_;
};

// Wine stores a Windows name in the Unix locale's character set: without a
// generated UTF-8 locale for the test's LC_ALL that is ASCII, and names
// like U+56FE U+7247 cannot be created at all.
inline bool NonAsciiNamesWork() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  const std::wstring probe = std::wstring(base) + L"vwprobe\u56FE\u7247.tmp";
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// The 8-bit form of an ASCII path.
inline std::string Narrow(const std::wstring& ascii) {
  return std::string(ascii.begin(), ascii.end());
}

}  // namespace testing_files
