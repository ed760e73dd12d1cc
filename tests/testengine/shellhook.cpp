// TESTCEF_SHELL=record: a stand-in for the shell. The executable's import
// slots of ShellExecuteW and ShellExecuteA point at recorders of ours, which
// log the call (shell-execute) and start nothing, so that a test can see
// what the viewer would open without a program coming up in the Wine
// session. Only the executable's own imports are rewritten: a call that goes
// through another module, or through GetProcAddress, is not seen. Events:
// see the top of testcef.cpp.
#include "tests/testengine/testcef.h"

namespace {

// What ShellExecute answers for success: anything above 32.
HINSTANCE const kStarted = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));

std::wstring Text(const wchar_t* s) { return s != nullptr ? s : L""; }

std::wstring AnsiText(const char* s) {
  if (s == nullptr || *s == '\0') return std::wstring();
  int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  if (n <= 1) return std::wstring();
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, s, -1, &out[0], n);
  out.resize(n - 1);
  return out;
}

void LogShellExecute(const char* function, HWND owner,
                     const std::wstring& operation, const std::wstring& file,
                     const std::wstring& parameters,
                     const std::wstring& directory, INT show) {
  wchar_t owner_class[256] = L"";
  if (owner != nullptr && GetClassNameW(owner, owner_class, 256) == 0)
    owner_class[0] = L'\0';
  Log("shell-execute")
      .Word("function", function)
      .Str("operation", operation)
      .Str("file", file)
      .Str("parameters", parameters)
      .Str("directory", directory)
      .Int("show", show)
      .Ptr("owner", owner)
      .Str("owner_class", owner_class)
      .Int("gui", OnGuiThread() ? 1 : 0);
}

HINSTANCE WINAPI RecordShellExecuteW(HWND owner, LPCWSTR operation,
                                     LPCWSTR file, LPCWSTR parameters,
                                     LPCWSTR directory, INT show) {
  LogShellExecute("ShellExecuteW", owner, Text(operation), Text(file),
                  Text(parameters), Text(directory), show);
  return kStarted;
}

HINSTANCE WINAPI RecordShellExecuteA(HWND owner, LPCSTR operation,
                                     LPCSTR file, LPCSTR parameters,
                                     LPCSTR directory, INT show) {
  LogShellExecute("ShellExecuteA", owner, AnsiText(operation), AnsiText(file),
                  AnsiText(parameters), AnsiText(directory), show);
  return kStarted;
}

// The recorder for an import of shell32.dll by that name, or null.
void* RecorderFor(const char* name) {
  if (lstrcmpA(name, "ShellExecuteW") == 0)
    return reinterpret_cast<void*>(&RecordShellExecuteW);
  if (lstrcmpA(name, "ShellExecuteA") == 0)
    return reinterpret_cast<void*>(&RecordShellExecuteA);
  return nullptr;
}

// Points the executable's import slots of the two functions at the
// recorders; returns how many slots were rewritten. The names come from
// each descriptor's name table (OriginalFirstThunk): the address table
// (FirstThunk) holds addresses by now. A descriptor without a name table
// is left alone, as are imports by ordinal.
int PatchImports(HMODULE module) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE ||
      nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC ||
      nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT)
    return 0;
  const IMAGE_DATA_DIRECTORY& dir =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0 || dir.Size == 0) return 0;
  int patched = 0;
  for (auto* desc =
           reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       desc->Name != 0; ++desc) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + desc->Name),
                  "shell32.dll") != 0 ||
        desc->OriginalFirstThunk == 0 || desc->FirstThunk == 0)
      continue;
    auto* names =
        reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(
          base + names->u1.AddressOfData);
      void* recorder = RecorderFor(reinterpret_cast<const char*>(by_name->Name));
      if (recorder == nullptr) continue;
      DWORD protection = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function),
                          PAGE_READWRITE, &protection))
        continue;
      // One aligned store: a thread calling through the slot meanwhile gets
      // the old target or the new one.
      InterlockedExchangePointer(
          reinterpret_cast<void* volatile*>(&slots->u1.Function), recorder);
      VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function),
                     protection, &protection);
      ++patched;
    }
  }
  return patched;
}

}  // namespace

void RecordShellCalls() {
  static volatile LONG done = 0;
  if (InterlockedExchange(&done, 1) != 0) return;
  Log("shell-hook").Int("patched", PatchImports(GetModuleHandleW(nullptr)));
}
