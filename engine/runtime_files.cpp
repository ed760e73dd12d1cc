#include "engine/runtime_files.h"

#include <windows.h>

#include <cstring>

#include "base/errors.h"
#include "base/file_kind.h"

const wchar_t* const kRequiredRuntimeFiles[5] = {L"icudtl.dat", L"natives_blob.bin", L"cef.pak",
                                                  L"cef_100_percent.pak",
                                                  L"locales\\en-US.pak"};

namespace {

const uint16_t kMachineI386 = 0x014C;
const uint16_t kMachineAmd64 = 0x8664;
const uint16_t kMachineArm64 = 0xAA64;

uint32_t ReadLittleEndian(const std::string& bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

// The folder of a file's path, without its trailing separator but at a
// drive root.
std::wstring FolderOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\:");
  if (cut == std::wstring::npos) return path;
  return path.substr(0, cut == 2 || path[cut] == L':' ? cut + 1 : cut);
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring CopyRuntimeInto(const std::wstring& folder) {
  return L"Copy " + RuntimeName() + L" into " + Quoted(folder);
}

}  // namespace

std::wstring MissingRuntimeFile(const std::wstring& folder) {
  for (const wchar_t* file : kRequiredRuntimeFiles)
    if (FileKindOf(folder + file) != FileKind::kFile) return file;
  return std::wstring();
}

const wchar_t* ViewerArchitecture() {
  return sizeof(void*) == 8 ? L"64-bit Windows" : L"32-bit Windows";
}

std::wstring RuntimeName() {
  return std::wstring(L"the CEF 3 branch 2623 runtime for ") + ViewerArchitecture();
}

uint16_t PeMachine(const std::string& head) {
  if (head.size() < 0x40 || head.compare(0, 2, "MZ") != 0) return 0;
  const uint32_t pe = ReadLittleEndian(head, 0x3C, 4);
  if (pe > head.size() || head.size() - pe < 6 || head.compare(pe, 4, std::string("PE\0\0", 4)) != 0)
    return 0;
  return static_cast<uint16_t>(ReadLittleEndian(head, pe + 4, 2));
}

std::wstring MachineName(uint16_t machine) {
  switch (machine) {
    case kMachineI386:
      return L"32-bit Windows";
    case kMachineAmd64:
      return L"64-bit Windows";
    case kMachineArm64:
      return L"Windows on ARM";
  }
  return L"another kind of Windows";
}

std::wstring LibraryLoadFailure(const std::wstring& path, unsigned long code,
                                uint16_t bad_format_machine) {
  const std::wstring folder = FolderOf(path);
  if (bad_format_machine != 0 && MachineName(bad_format_machine) != ViewerArchitecture())
    return L"The browser engine " + Quoted(path) + L" is built for " +
           MachineName(bad_format_machine) + L", and this viewer for " + ViewerArchitecture() +
           L".\r\n" + CopyRuntimeInto(folder);
  return OSErrorText(code, path) + L".\r\nThe browser engine " + Quoted(path) +
         L" cannot be loaded. " + CopyRuntimeInto(folder);
}

std::wstring WrongLibraryVersion(const std::wstring& path) {
  return L"Invalid CEF Library version.\r\n" + Quoted(path) +
         L" is not of CEF 3 branch 2623. " + CopyRuntimeInto(FolderOf(path));
}

std::wstring MissingFileMessage(const std::wstring& file, const std::wstring& folder) {
  std::wstring shown = folder;
  if (shown.size() > 3 && shown.back() == L'\\') shown.pop_back();
  return L"The file " + Quoted(file) + L" of the browser engine is not in the folder " +
         Quoted(shown) + L".\r\nCopy it from " + RuntimeName() + L" into that folder";
}
