#include "engine/print_watch.h"

#include <windows.h>
#include <tlhelp32.h>
#include <winspool.h>

#include <atomic>

#include "base/ascii.h"
#include "base/handles.h"

namespace {

using GetDefaultPrinterFn = BOOL(WINAPI*)(LPWSTR buffer, LPDWORD size);

std::atomic<GetDefaultPrinterFn> g_real{nullptr};
std::atomic<NoPrinterObserver> g_observer{nullptr};

// The engine's question, answered as the system answers it; with no
// printer at all the observer hears of it.
BOOL WINAPI WatchedGetDefaultPrinterW(LPWSTR buffer, LPDWORD size) {
  const GetDefaultPrinterFn real = g_real;
  const BOOL found = real != nullptr ? real(buffer, size) : FALSE;
  const DWORD error = found ? ERROR_SUCCESS : GetLastError();
  // A buffer too small tells of a printer; any other failure of none
  // chosen, which leaves the question of none at all.
  if (!found && error != ERROR_INSUFFICIENT_BUFFER && !PrinterInstalled()) {
    if (const NoPrinterObserver observer = g_observer) observer();
  }
  SetLastError(error);
  return found;
}

template <typename T>
T* At(HMODULE module, DWORD rva) {
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

bool IsWinspool(HMODULE module, DWORD name_rva) {
  return AsciiLower(std::string(At<const char>(module, name_rva))) == "winspool.drv";
}

// Points one import slot at the watch.
bool Point(ULONG_PTR* slot) {
  DWORD old = 0;
  if (!VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &old)) return false;
  *slot = reinterpret_cast<ULONG_PTR>(&WatchedGetDefaultPrinterW);
  VirtualProtect(slot, sizeof(*slot), old, &old);
  return true;
}

// Whether an entry of an import name table asks for the function: by its
// name, or by an ordinal that names it.
bool NamesGetDefaultPrinter(HMODULE module, ULONG_PTR entry, HMODULE winspool) {
  if (IMAGE_SNAP_BY_ORDINAL(entry))
    return reinterpret_cast<FARPROC>(g_real.load()) ==
           GetProcAddress(winspool, MAKEINTRESOURCEA(IMAGE_ORDINAL(entry)));
  const auto* by_name = At<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(entry));
  return lstrcmpA(reinterpret_cast<const char*>(by_name->Name), "GetDefaultPrinterW") == 0;
}

// The module's imports of the function, bound at load or loaded when first
// called, pointed at the watch.
int PointImports(HMODULE module, HMODULE winspool) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  const auto* nt = At<const IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
  if (nt->Signature != IMAGE_NT_SIGNATURE) return 0;
  const IMAGE_DATA_DIRECTORY* dirs = nt->OptionalHeader.DataDirectory;
  const ULONG_PTR real = reinterpret_cast<ULONG_PTR>(g_real.load());
  int pointed = 0;
  if (DWORD rva = dirs[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress) {
    for (auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(module, rva); d->Name != 0; ++d) {
      if (!IsWinspool(module, d->Name)) continue;
      // Bound at load: the slot holds the function itself.
      for (auto* slot = At<ULONG_PTR>(module, d->FirstThunk); *slot != 0; ++slot)
        if (*slot == real && Point(slot)) ++pointed;
    }
  }
  if (DWORD rva = dirs[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress) {
    for (auto* d = At<IMAGE_DELAYLOAD_DESCRIPTOR>(module, rva); d->DllNameRVA != 0; ++d) {
      if (!IsWinspool(module, d->DllNameRVA)) continue;
      // Loaded when first called: the name table says which slot it is.
      auto* names = At<ULONG_PTR>(module, d->ImportNameTableRVA);
      auto* slots = At<ULONG_PTR>(module, d->ImportAddressTableRVA);
      for (size_t i = 0; names[i] != 0; ++i)
        if (NamesGetDefaultPrinter(module, names[i], winspool) && Point(&slots[i])) ++pointed;
    }
  }
  return pointed;
}

bool InFolder(const wchar_t* path, const std::wstring& folder) {
  const std::wstring p = path;
  return p.size() > folder.size() &&
         CompareStringOrdinal(p.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                              static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL &&
         p.find(L'\\', folder.size()) == std::wstring::npos;
}

}  // namespace

bool PrinterInstalled() {
  DWORD needed = 0, returned = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed,
                &returned);
  return needed > 0;
}

int WatchPrintRequests(const std::wstring& folder, NoPrinterObserver observer) {
  HMODULE winspool = LoadLibraryW(L"winspool.drv");
  if (winspool == nullptr) return 0;
  g_real = reinterpret_cast<GetDefaultPrinterFn>(
      reinterpret_cast<void*>(GetProcAddress(winspool, "GetDefaultPrinterW")));
  if (g_real.load() == nullptr) return 0;
  g_observer = observer;
  const HMODULE self = GetModuleHandleW(nullptr);
  // A snapshot handle is a file handle as far as closing goes.
  FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId()));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return 0;
  int pointed = 0;
  MODULEENTRY32W entry;
  entry.dwSize = sizeof(entry);
  for (BOOL more = Module32FirstW(snapshot.get(), &entry); more;
       more = Module32NextW(snapshot.get(), &entry))
    if (entry.hModule != self && InFolder(entry.szExePath, folder))
      pointed += PointImports(entry.hModule, winspool);
  return pointed;
}
