// Stands in for the programs the shell launches (the web browser, a
// document's viewer): records the command line it got and the folder it was
// started in, one line each time, in the file named by SHELLLOG.
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()),
                              nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n,
                      nullptr, nullptr);
  return s;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t log[MAX_PATH * 2];
  if (GetEnvironmentVariableW(L"SHELLLOG", log, MAX_PATH * 2) == 0) return 2;
  wchar_t cwd[MAX_PATH * 2];
  DWORD n = GetCurrentDirectoryW(MAX_PATH * 2, cwd);
  std::string line = "cmdline=" + Utf8(GetCommandLineW()) + "\tcwd=" +
                     Utf8(std::wstring(cwd, n)) + "\n";
  HANDLE h = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 3;
  DWORD written;
  WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(h);
  return 0;
}
