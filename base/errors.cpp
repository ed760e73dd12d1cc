#include "base/errors.h"

#include <cwchar>
#include <new>

// Not inlined, so that the return address is the raise site.
__attribute__((noinline)) Exception::Exception(std::wstring message)
    : message_(std::move(message)), address_(__builtin_return_address(0)) {}

EOSError::EOSError(DWORD code) : Exception(OSErrorText(code)), code_(code) {}
EOSError::EOSError(DWORD code, std::wstring message)
    : Exception(std::move(message)), code_(code) {}

EFOpenError::EFOpenError(const std::wstring& file_name, DWORD code)
    : Exception(L"Cannot open file \"" + file_name + L"\". " + SysErrorMessage(code)) {}

EPublicationNotFound::EPublicationNotFound(const std::wstring& page, const std::wstring& folder)
    : Exception(L"The publication \"" + page + L"\" is not in the folder \"" + folder +
                L"\".\r\nCopy the publication, its " + page +
                L" with the files it uses, into that folder, beside the viewer") {}

std::wstring SysErrorMessage(DWORD code, const std::wstring& insert) {
  wchar_t* buffer = nullptr;
  // A message may name up to nine inserts; each is the one given.
  const DWORD_PTR inserts[9] = {
      reinterpret_cast<DWORD_PTR>(insert.c_str()), reinterpret_cast<DWORD_PTR>(insert.c_str()),
      reinterpret_cast<DWORD_PTR>(insert.c_str()), reinterpret_cast<DWORD_PTR>(insert.c_str()),
      reinterpret_cast<DWORD_PTR>(insert.c_str()), reinterpret_cast<DWORD_PTR>(insert.c_str()),
      reinterpret_cast<DWORD_PTR>(insert.c_str()), reinterpret_cast<DWORD_PTR>(insert.c_str()),
      reinterpret_cast<DWORD_PTR>(insert.c_str())};
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                      FORMAT_MESSAGE_ARGUMENT_ARRAY |
                      (insert.empty() ? FORMAT_MESSAGE_IGNORE_INSERTS : 0);
  DWORD n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                           insert.empty() ? nullptr : reinterpret_cast<va_list*>(
                                                           const_cast<DWORD_PTR*>(inserts)));
  std::wstring text;
  if (n != 0 && buffer != nullptr) text.assign(buffer, n);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  return text;
}

std::wstring OSErrorText(DWORD code, const std::wstring& insert) {
  if (code == 0) return L"A call to an OS function failed";
  wchar_t head[64];
  std::swprintf(head, 64, L"System Error.  Code: %d.\r\n", static_cast<int>(code));
  return head + SysErrorMessage(code, insert);
}

ExceptionReport DescribeCurrentException() {
  ExceptionReport report;
  try {
    throw;
  } catch (const Exception& e) {
    report.class_name = e.ClassName();
    report.message = e.Message();
    report.address = e.Address();
  } catch (const std::bad_alloc&) {
    report.class_name = L"EOutOfMemory";
    report.message = L"Out of memory";
  } catch (const std::exception& e) {
    const std::string what = e.what();
    report.message.assign(what.begin(), what.end());
  } catch (...) {
  }
  return report;
}

std::wstring WithFullStop(const std::wstring& message) {
  if (message.empty() || message.back() == L'.') return message;
  return message + L'.';
}

std::wstring FileNameOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/:");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}
