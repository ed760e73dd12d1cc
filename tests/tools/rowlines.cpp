// Writes the folder page's row lines for generated names, for a script
// engine to parse back: one line per name, each with four tab-separated
// fields of hexadecimal UTF-16 units (the name; the row line as a browser
// reading the page in this process's ANSI code page sees it; the name and
// the link the line must give back). The first line is the code page.
//   rowlines.exe <count> <seed>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "base/ansi_text.h"
#include "scheme/dir_listing.h"

namespace {

std::string Hex(const std::wstring& text) {
  std::string out;
  char unit[8];
  for (wchar_t c : text) {
    std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(c));
    out += unit;
  }
  return out;
}

// A character as the page holds it: units past 255 and the escaped ones
// as themselves, the others as the code page's round trip makes them.
std::wstring AsHeld(const std::wstring& name) {
  std::wstring out;
  for (wchar_t c : name) {
    if (c >= 256 || c == L'<' || c == L'>' || c == L'\r' || c == L'\n' || c == L'"' || c == L'\\')
      out += c;
    else
      out += AnsiToWide(WideToAnsi(std::wstring(1, c)));
  }
  return out;
}

std::wstring AsLink(const std::wstring& held) {
  std::wstring out;
  for (wchar_t c : held) {
    if (c == L'%') out += L"%25";
    else if (c == L'#') out += L"%23";
    else if (c == L'?') out += L"%3F";
    else if (c == L'+') out += L"%2B";
    else out += c;
  }
  return out;
}

const wchar_t* const kPieces[] = {
    L"</script>", L"</SCRIPT ", L"<!--", L"-->", L"<script>", L"\"", L"\\", L"\\\"", L"'",
    L"\r", L"\n", L"\u2028", L"\u2029", L"\u4E2D", L"\u00E9", L"\u0100", L"\u20AC", L"\xD83D\xDE00",
    L"%41", L"#", L"?", L"+", L"&amp;", L"${x}", L"`", L"\u00A0", L"\u00FF", L"\u0081"};

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  std::mt19937 random(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1);
  std::printf("%u\n", GetACP());
  FolderEntry entry{L"", 0, {0, 0}, 0};
  for (int i = 0; i < count; ++i) {
    std::wstring name;
    if (i < 0x5F) {
      name = std::wstring(1, static_cast<wchar_t>(0x20 + i));  // every printable character
    } else if (i < 0x5F + 0xA0) {
      name = std::wstring(1, static_cast<wchar_t>(0x80 + i - 0x5F));  // every unit 0x80 to 0x11F
    } else {
      const int pieces = 1 + static_cast<int>(random() % 6);
      for (int p = 0; p < pieces; ++p) {
        if (random() % 3 == 0)
          name += static_cast<wchar_t>(0x20 + random() % 0x5F);
        else
          name += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
      }
    }
    entry.name = name;
    entry.attr = (i % 2) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    const std::string line = entry.GetRowScript(RegionalSettings());
    const std::wstring held = AsHeld(name);
    std::printf("%s\t%s\t%s\t%s\n", Hex(name).c_str(), Hex(AnsiToWide(line)).c_str(),
                Hex(held).c_str(), Hex(AsLink(held)).c_str());
  }
  return 0;
}
