// The exceptions that carry failures through the viewer, and the texts the
// error reports make of them. Each exception knows its class name and the
// code address that raised it, which the last-chance report shows.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  // Records the address of the code that constructs it: the raise site.
  explicit Exception(std::wstring message);
  const std::wstring& Message() const { return message_; }
  virtual const wchar_t* ClassName() const { return L"Exception"; }
  void* Address() const { return address_; }
  const char* what() const noexcept override { return "Exception"; }

 private:
  std::wstring message_;
  void* address_;
};

// A failed operating-system call, with its error code; the message is the
// system's text for it unless one is given.
class EOSError : public Exception {
 public:
  explicit EOSError(DWORD code);
  EOSError(DWORD code, std::wstring message);
  const wchar_t* ClassName() const override { return L"EOSError"; }
  DWORD ErrorCode() const { return code_; }

 private:
  DWORD code_;
};

// The engine library is not the one the viewer is built for, or it failed.
class ECefException : public Exception {
 public:
  using Exception::Exception;
  const wchar_t* ClassName() const override { return L"ECefException"; }
};

// Text that cannot be converted (a malformed percent escape).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  const wchar_t* ClassName() const override { return L"EConvertError"; }
};

// A file that cannot be opened; the message names the file and the reason.
class EFOpenError : public Exception {
 public:
  EFOpenError(const std::wstring& file_name, DWORD code);
  const wchar_t* ClassName() const override { return L"EFOpenError"; }
};

// The publication's entry page is not in the program folder; the message
// names the page and the folder.
class EPublicationNotFound : public Exception {
 public:
  EPublicationNotFound(const std::wstring& page, const std::wstring& folder);
  const wchar_t* ClassName() const override { return L"EPublicationNotFound"; }
};

// The system's text for an error code, with trailing spaces, control
// characters and full stops cut off; the names it leaves to its caller
// (%1, %2, ...) are insert, or stay as they are when insert is empty.
std::wstring SysErrorMessage(DWORD code, const std::wstring& insert = std::wstring());

// "System Error.  Code: %d.\r\n%s", or the generic text for code 0.
std::wstring OSErrorText(DWORD code, const std::wstring& insert = std::wstring());

// What the reports show of a failure.
struct ExceptionReport {
  std::wstring class_name = L"Exception";
  std::wstring message;
  void* address = nullptr;  // where it was raised; null when unknown
};

// The exception being handled; call it inside a catch block.
ExceptionReport DescribeCurrentException();

// A message as the reports show it: with a full stop added unless it is
// empty or already ends in one.
std::wstring WithFullStop(const std::wstring& message);

// The last part of a path, after its last "\", "/" or ":".
std::wstring FileNameOf(const std::wstring& path);
