// Command lines: the record the engine hands to
// on_before_command_line_processing, which the viewer only releases (any
// method of it is a trap), and the sub-process's command line.
#include "tests/testengine/testcef.h"

#include <shellapi.h>

#include <cwctype>

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line) {
  std::vector<std::wstring> out;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(command_line.c_str(), &argc);
  if (argv == nullptr) return out;
  for (int i = 0; i < argc; ++i) out.push_back(argv[i]);
  LocalFree(argv);
  return out;
}

std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
    return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

cef_command_line_t* NewCommandLine() {
  using CommandLineObj = EngineObject<cef_command_line_t, void>;
  return &CommandLineObj::Create("command-line", 0, nullptr)->record;
}
