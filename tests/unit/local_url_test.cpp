#include "scheme/local_url.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "base/errors.h"

namespace {

std::string Hex(const std::wstring& s) {
  std::string out;
  char buf[8];
  for (wchar_t c : s) {
    snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

struct UrlCase {
  const wchar_t* url;
  const wchar_t* path;  // L"" for the empty path
};

void ExpectPaths(const UrlCase* cases, size_t n, UINT code_page) {
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(testing::Message()
                 << "code page " << code_page << ", case " << i << ": " << Hex(cases[i].url));
    std::wstring path;
    EXPECT_NO_THROW(path = FilePathFromLocalUrl(cases[i].url, code_page));
    EXPECT_EQ(Hex(path), Hex(cases[i].path));
  }
}

TEST(FilePathFromLocalUrl, ShapesEscapesAndUtf8Cp1252) {
  const UrlCase cases[] = {
      {L"local://C/Books/a.txt", L"C:\\Books\\a.txt"},
      {L"local://c/", L"c:\\"},
      {L"local://C/Books", L"C:\\Books"},
      {L"local://C/a/b/", L"C:\\a\\b\\"},
      {L"local://C/My%20Files/b+c.txt", L"C:\\My Files\\b c.txt"},
      {L"local://C/a%2Bb.txt", L"C:\\a+b.txt"},
      {L"local://C/100%%.txt", L"C:\\100%.txt"},
      {L"local://C/a%%", L"C:\\a%"},
      {L"local://C/%C3%A9.txt", L"C:\\\u00E9.txt"},
      {L"local://C/%E4%B8%AD.txt", L"C:\\\u4E2D.txt"},
      {L"local://C/dir/file.txt?v=2", L"C:\\dir\\file.txt?v=2"},
      {L"local://C/a%3Fb", L"C:\\a?b"},
      {L"local://server/share/x", L"server:\\share\\x"},
      {L"local://C:/x", L"C::\\x"},
      {L"local:///C:/x", L":\\C:\\x"},
      {L"local:///x", L":\\x"},
      {L"local://C", L""},
      {L"local://", L""},
      {L"local:C:/x", L""},
      {L"local:/C/x", L""},
      {L"no colon at all", L""},
      {L"", L""},
      {L"local://C/a%", L""},
      {L"local://C/a%2", L""},
      {L"local://C/a%%%", L""},
      {L"local://C/%C3", L""},
      {L"local://C/%C3x", L""},
      {L"local://C/\u00E9.txt", L""},
      // Edge cases: "+" in the drive part, escaped separators, digits of
      // either case, a cut-off escape anywhere empties everything.
      {L"local://a+b/x", L"a b:\\x"},
      {L"local://C/a%2Fb%5Cc", L"C:\\a/b\\c"},
      {L"local://C/%41%42", L"C:\\AB"},
      {L"local://C/%c3%a9", L"C:\\\u00E9"},
      {L"local://C/x%%y", L"C:\\x%y"},
      {L"local://C/dir/%4", L""},
      // No test of the lead byte beyond its 0x20 bit: overlong forms pass,
      // four-byte sequences come out wrong or empty.
      {L"local://C/%C0%AF", L"C:\\/"},
      {L"local://C/%F0%9F%98%80", L""},
      {L"local://C/%E4%B8", L""},
      {L"local://C/%E4%B8x", L""},
      // An unescaped character passes through the code page first: "Ã©" is
      // C3 A9 in 1252, which reads as UTF-8 é.
      {L"local://C/\u00C3\u00A9", L"C:\\\u00E9"},
  };
  ExpectPaths(cases, sizeof cases / sizeof cases[0], 1252);
}

// The code page is chosen per call, so these run whatever the system's is.
TEST(FilePathFromLocalUrl, CharactersOutsideAscii) {
  const UrlCase in_1252[] = {
      {L"local://C/%E4%B8%AD.txt", L"C:\\\u4E2D.txt"},
      {L"local://C/\u00E9.txt", L""},           // E9: a lead byte alone
      {L"local://C/\u4E2D.txt", L"C:\\?.txt"},  // missing: the substitute "?"
  };
  ExpectPaths(in_1252, sizeof in_1252 / sizeof in_1252[0], 1252);
  const UrlCase in_936[] = {
      {L"local://C/%E4%B8%AD.txt", L"C:\\\u4E2D.txt"},
      {L"local://C/\u00E9.txt", L""},  // A8 A6: A6 then the end
      {L"local://C/\u4E2D.txt", L""},  // D6 D0: D0 is no continuation byte
  };
  ExpectPaths(in_936, sizeof in_936 / sizeof in_936[0], 936);
}

TEST(FilePathFromLocalUrl, NonHexEscapeIsConversionError) {
  const wchar_t* const urls[] = {
      L"local://C/a%zz", L"local://C/%g0.txt", L"local://C/%0g.txt",
      L"local://C/a%x%", L"local://C/%zz/%",  // the error wins over a later cut
  };
  for (const wchar_t* url : urls) {
    SCOPED_TRACE(Hex(url));
    EXPECT_THROW(FilePathFromLocalUrl(url, 1252), EConvertError);
  }
  // Only the path part is decoded: a bad escape in a URL of the wrong
  // shape is never reached.
  EXPECT_EQ(FilePathFromLocalUrl(L"local://C%zz", 1252), L"");
}

TEST(DecodePercentEscapes, RulesInOrder) {
  const struct {
    const wchar_t* text;
    std::string bytes;
  } cases[] = {
      {L"%%", "%"},  // rule 1 before rule 3
      {L"%%%", ""},  // then a lone "%" at the end
      {L"a%", ""},         {L"a%4", ""},
      {L"%%41", "%41"},  // the second "%" is consumed with the first
      {L"%e9", "\xE9"},  // bytes, not yet UTF-8
      {L"a+b%2B", "a b+"}, {L"%00x", std::string("\0x", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.text));
    EXPECT_EQ(DecodePercentEscapes(c.text, 1252), c.bytes);
  }
  EXPECT_THROW(DecodePercentEscapes(L"%4g", 1252), EConvertError);
}

TEST(IsServablePath, NoNulNoShareNoDevice) {
  const struct {
    std::string path;
    bool servable;
  } cases[] = {
      {"C:\\Books\\a.txt", true},
      {"C:\\", true},
      {"", true},  // answered as a missing file by the search
      {std::string("C:\\x\\secret.txt\0.html", 21), false},
      {std::string("\0", 1), false},
      {"\\\\host\\share\\x:\\y", false},
      {"//host/share", false},
      {"\\/host", false},
      {"C:\\\\x", true},  // two separators inside the path are one
      {"\\x", true},
      // Devices, in any case, with or without an extension.
      {"C:\\x\\COM1", false},
      {"C:\\x\\com1.txt", false},
      {"C:\\x\\AUX", false},
      {"C:\\x\\NUL", false},
      {"C:\\x\\nul .txt", false},
      {"C:\\x\\CON.", false},
      {"C:\\x\\Con", false},
      {"C:\\x\\PRN.log.old", false},
      {"C:\\x\\COM0", false},
      {"C:\\x\\LPT9.dat", false},
      {"C:\\x\\CONIN$", false},
      {"C:\\x\\conout$.txt", false},
      {"C:\\x\\COM1:", false},
      {"C:\\x/NUL", false},
      {"NUL", false},
      {"C:\\x\\LPT\xB9", false},  // superscript one in code page 1252
      {"C:\\x\\COM\xB3.txt", false},
      // Names that only look like them.
      {"C:\\x\\COM10", true},
      {"C:\\x\\CONSOLE", true},
      {"C:\\x\\NULL.txt", true},
      {"C:\\x\\xCON", true},
      {"C:\\x\\COM", true},
      {"C:\\x\\LPT\xB4", true},  // an acute accent, no digit
      {"C:\\NUL\\x.txt", true},   // only the last part counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsServablePath(c.path, 1252), c.servable);
  }
}

}  // namespace
