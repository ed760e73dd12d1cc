// Stands in for the programs the shell launches (the web browser, a
// document's viewer): records the command line it got and the folder it was
// started in, one line each time, in the file named by SHELLLOG.
#include <windows.h>

#include <string>

#include "utf8.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t log[MAX_PATH * 2];
  if (GetEnvironmentVariableW(L"SHELLLOG", log, MAX_PATH * 2) == 0) return 2;
  wchar_t cwd[MAX_PATH * 2];
  DWORD n = GetCurrentDirectoryW(MAX_PATH * 2, cwd);
  std::string line = "cmdline=" + Utf8(GetCommandLineW()) + "\tcwd=" +
                     Utf8(std::wstring(cwd, n)) + "\n";
  // A burst of popups starts many of us at once, and Wine's appends of
  // several processes to one file can land on the same offset: one line at
  // a time, each at the end as it is then.
  HANDLE turn = CreateMutexW(nullptr, FALSE, L"Local\\ViewerTestShellLog");
  if (turn != nullptr) WaitForSingleObject(turn, 30000);
  HANDLE h = CreateFileW(log, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  int result = 3;
  if (h != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    SetFilePointer(h, 0, nullptr, FILE_END);
    if (WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
        written == line.size())
      result = 0;
    CloseHandle(h);
  }
  if (turn != nullptr) {
    ReleaseMutex(turn);
    CloseHandle(turn);
  }
  return result;
}
