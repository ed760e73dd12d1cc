#include "engine/exceptions.h"

#include <cwchar>

// Not inlined, so that the return address is the raise site.
__attribute__((noinline)) Exception::Exception(std::wstring message)
    : message_(std::move(message)), address_(__builtin_return_address(0)) {}

EOSError::EOSError(DWORD code) : Exception(OSErrorText(code)), code_(code) {}

EFOpenError::EFOpenError(const std::wstring& file_name, DWORD code)
    : Exception(L"Cannot open file \"" + file_name + L"\". " +
                SysErrorMessage(code)) {}

std::wstring SysErrorMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER |
                               FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS |
                               FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           nullptr, code, 0,
                           reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (n != 0 && buffer != nullptr) text.assign(buffer, n);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.'))
    text.pop_back();
  return text;
}

std::wstring OSErrorText(DWORD code) {
  if (code == 0) return L"A call to an OS function failed";
  wchar_t head[64];
  std::swprintf(head, 64, L"System Error.  Code: %d.\r\n",
                static_cast<int>(code));
  return head + SysErrorMessage(code);
}
