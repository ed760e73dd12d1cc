#include "shell/single_instance.h"

#include <shellapi.h>

#include <cwchar>
#include <optional>

#include "base/handles.h"
#include "shell/main_window.h"
#include "shell/program_folder.h"

namespace {

// How long one look waits for the running viewer's window to answer, and
// how long between two looks.
const UINT kAnswerTimeoutMs = 500;
const DWORD kLookIntervalMs = 100;

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  const size_t n = std::wcslen(prefix);
  return text.size() >= n && CompareStringOrdinal(text.c_str(), static_cast<int>(n), prefix,
                                                  static_cast<int>(n), TRUE) == CSTR_EQUAL;
}

// The program's arguments as the engine reads them from the command line.
std::vector<std::wstring> ProgramArguments() {
  std::vector<std::wstring> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  LocalFree(argv);
  return args;
}

// A folder opened as itself (which takes backup semantics) tells its volume
// and index; none when it cannot be opened.
std::optional<FolderIdentity> IdentityOf(const std::wstring& folder) {
  FileHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (handle.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle.get(), &info))
    return std::nullopt;
  FolderIdentity identity;
  identity.volume_serial = info.dwVolumeSerialNumber;
  identity.index_high = info.nFileIndexHigh;
  identity.index_low = info.nFileIndexLow;
  return identity;
}

// This process's hold on its program folder, kept until the process ends:
// the mutex, owned by the GUI thread, and the mapping that tells the
// holder's process id. Released after everything else, engine shutdown
// included, so a waiting start goes on once this one is gone.
struct Claim {
  KernelHandle mutex;
  KernelHandle owner;
  ~Claim() {
    if (mutex.get() != nullptr) ReleaseMutex(mutex.get());
  }
};

Claim g_claim;

void Keep(KernelHandle mutex, const std::wstring& owner_name) {
  KernelHandle owner(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(DWORD), owner_name.c_str()));
  if (owner.get() != nullptr) {
    if (void* view = MapViewOfFile(owner.get(), FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
      *static_cast<volatile DWORD*>(view) = GetCurrentProcessId();
      UnmapViewOfFile(view);
    }
  }
  g_claim.mutex = std::move(mutex);
  g_claim.owner = std::move(owner);
}

// The process id the holder tells; 0 while it has told none yet.
DWORD OwnerProcessId(const std::wstring& owner_name) {
  KernelHandle owner(OpenFileMappingW(FILE_MAP_READ, FALSE, owner_name.c_str()));
  if (owner.get() == nullptr) return 0;
  void* view = MapViewOfFile(owner.get(), FILE_MAP_READ, 0, 0, sizeof(DWORD));
  if (view == nullptr) return 0;
  const DWORD pid = *static_cast<volatile DWORD*>(view);
  UnmapViewOfFile(view);
  return pid;
}

struct WindowSearch {
  DWORD pid = 0;
  HWND found = nullptr;
};

BOOL CALLBACK FindMainWindow(HWND hwnd, LPARAM lparam) {
  auto* search = reinterpret_cast<WindowSearch*>(lparam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != search->pid || !IsWindowVisible(hwnd)) return TRUE;
  wchar_t name[64];
  if (GetClassNameW(hwnd, name, 64) == 0 || std::wcscmp(name, kMainWindowClass) != 0) return TRUE;
  search->found = hwnd;
  return FALSE;
}

// The process's main window once it is shown: one that is made but not yet
// shown is still starting.
HWND MainWindowOf(DWORD pid) {
  WindowSearch search;
  search.pid = pid;
  EnumWindows(&FindMainWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool Answers(HWND hwnd) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs,
                             &result) != 0;
}

// The restore is posted: a window whose thread stops answering now keeps
// this start waiting no longer than the look did.
void BringForward(HWND hwnd, DWORD pid) {
  AllowSetForegroundWindow(pid);
  if (IsIconic(hwnd)) ShowWindowAsync(hwnd, SW_RESTORE);
  SetForegroundWindow(hwnd);
}

}  // namespace

bool IsEngineSubprocess(const std::vector<std::wstring>& args) {
  for (const std::wstring& arg : args) {
    for (const wchar_t* prefix : {L"--type=", L"-type=", L"/type="}) {
      if (StartsWithNoCase(arg, prefix)) return true;
    }
  }
  return false;
}

InstanceNames InstanceNamesFor(const FolderIdentity& folder) {
  wchar_t id[40];
  std::swprintf(id, 40, L"%08lX.%08lX%08lX", static_cast<unsigned long>(folder.volume_serial),
                static_cast<unsigned long>(folder.index_high),
                static_cast<unsigned long>(folder.index_low));
  const std::wstring base = std::wstring(L"Local\\FlipbookViewer.") + id;
  return InstanceNames{base, base + L".owner"};
}

StartStep NextStartStep(const RunningViewer& seen, DWORD wait_bound_ms) {
  if (seen.claimed) return StartStep::kStart;
  if (seen.window_found && seen.window_answers) return StartStep::kBringForward;
  return seen.waited_ms < wait_bound_ms ? StartStep::kWait : StartStep::kStart;
}

bool HandOverToRunningViewer() {
  try {
    if (IsEngineSubprocess(ProgramArguments())) return false;
    const std::optional<FolderIdentity> folder =
        IdentityOf(ExcludeTrailingSeparator(ProgramFolder()));
    if (!folder) return false;
    const InstanceNames names = InstanceNamesFor(*folder);
    KernelHandle mutex(CreateMutexW(nullptr, FALSE, names.mutex.c_str()));
    if (mutex.get() == nullptr) return false;
    const ULONGLONG start = GetTickCount64();
    DWORD look_wait = 0;
    for (;;) {
      // The wait on the mutex is the pause between looks: a viewer that
      // ends meanwhile lets this start go on at once.
      RunningViewer seen;
      const DWORD taken = WaitForSingleObject(mutex.get(), look_wait);
      seen.claimed = taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED;
      DWORD pid = 0;
      HWND window = nullptr;
      if (!seen.claimed) {
        pid = OwnerProcessId(names.owner);
        window = pid != 0 ? MainWindowOf(pid) : nullptr;
        seen.window_found = window != nullptr;
        seen.window_answers = seen.window_found && Answers(window);
      }
      seen.waited_ms = static_cast<DWORD>(GetTickCount64() - start);
      switch (NextStartStep(seen, kRunningViewerWaitMs)) {
        case StartStep::kStart:
          if (seen.claimed) Keep(std::move(mutex), names.owner);
          return false;
        case StartStep::kBringForward:
          BringForward(window, pid);
          return true;
        case StartStep::kWait:
          look_wait = kLookIntervalMs;
          break;
      }
    }
  } catch (...) {
    return false;
  }
}
