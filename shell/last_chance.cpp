/*
 * Turns the exception being handled into a message box. ShowLastChanceError rethrows it to learn
 * its type, ModuleOf turns the raise address into a module name and an offset, and LastChanceText
 * puts the pieces together.
 */
#include "shell/last_chance.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <new>

#include "engine/exceptions.h"

namespace {

// The module that holds an address, as a bare file name, and the address
// relative to the module's base.
void ModuleOf(void* address, std::wstring& name, const void*& offset) {
  // The lookup leaves the module's reference count alone, so there is nothing to free. A null
  // address, or one in no module, is reported under the executable's name.
  HMODULE module = nullptr;
  if (address == nullptr ||
      !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module))
    module = GetModuleHandleW(nullptr);
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  name.assign(path, n);
  size_t slash = name.find_last_of(L"\\/:");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  // An address of 0x401234 in a module loaded at 0x400000 gives 0x1234. Null is set apart below,
  // as the subtraction would wrap around.
  offset = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(address) -
                                         reinterpret_cast<uintptr_t>(module));
  if (address == nullptr) offset = nullptr;
}

}  // namespace

std::wstring LastChanceText(const std::wstring& class_name,
                            const std::wstring& module_name, const void* address,
                            const std::wstring& message) {
  wchar_t hex[32];
  // Two digits for each byte of a pointer: 16 in a 64-bit build, 8 in a 32-bit one, padded with
  // zeros.
  std::swprintf(hex, 32, L"%0*llX", static_cast<int>(sizeof(void*) * 2),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
  std::wstring stop =
      !message.empty() && message.back() != L'.' ? L"." : L"";
  return L"Exception " + class_name + L" in module " + module_name + L" at " +
         hex + L".\r\n" + message + stop + L"\r\n";
}

void ShowLastChanceError() {
  std::wstring class_name = L"Exception";
  std::wstring message;
  void* address = nullptr;
  try {
    // Outside a catch block this would end the program through std::terminate. The bad_alloc
    // handler has to stand before the one for its base, std::exception.
    throw;
  } catch (const Exception& e) {
    class_name = e.ClassName();
    message = e.Message();
    address = e.Address();
  } catch (const std::bad_alloc&) {
    class_name = L"EOutOfMemory";
    message = L"Out of memory";
  } catch (const std::exception& e) {
    std::string what = e.what();
    message.assign(what.begin(), what.end());
  } catch (...) {
  }
  std::wstring module;
  const void* offset = nullptr;
  ModuleOf(address, module, offset);
  MessageBoxW(nullptr,
              LastChanceText(class_name, module, offset, message).c_str(),
              L"Application Error", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}
