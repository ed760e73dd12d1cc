// The words the viewer reads addresses with: schemes, escapes in both
// modes, file: addresses taken apart, origins, and which addresses may
// reach the shell from a frame that is not the publication's.
#include <gtest/gtest.h>

#include <string>

#include "base/address.h"

namespace {

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

TEST(Address, Schemes) {
  const struct {
    const wchar_t* url;
    const wchar_t* scheme;
  } cases[] = {
      {L"http://example.test/", L"http"},   {L"HTTPS://x", L"https"},
      {L"local://c/Books", L"local"},       {L"view-source:file:///C:/a", L"view-source"},
      {L"a+b.c-d:x", L"a+b.c-d"},           {L"c:\\x.pdf", L""},
      {L"C:/x.pdf", L""},                   {L"1http://x", L""},
      {L"no scheme", L""},                  {L"", L""},
      {L":x", L""},                         {L"mailto:a@example.test", L"mailto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.url));
    EXPECT_EQ(SchemeOf(std::wstring(c.url)), c.scheme);
    EXPECT_EQ(SchemeOf(Narrow(c.url)), Narrow(c.scheme));
  }
  EXPECT_TRUE(StartsWithDrive(L"c:x.pdf"));
  EXPECT_FALSE(IsDrivePath(L"c:x.pdf"));
  EXPECT_TRUE(IsDrivePath(L"c:/x.pdf"));
  EXPECT_EQ(AfterScheme(L"local://c/a"), L"//c/a");
  EXPECT_EQ(AfterScheme(L"C:\\a"), L"C:\\a");
}

// Both ways of reading escapes: as an address holds them, and as the local
// scheme reads its paths.
TEST(Address, PercentDecodeBothModes) {
  const struct {
    std::string in;
    bool address_ok;
    std::string address;
    bool local_ok;
    std::string local;
  } cases[] = {
      {"a%41b", true, "aAb", true, "aAb"},
      {"%e9", true, "\xE9", true, "\xE9"},
      {"a+b", true, "a+b", true, "a b"},
      {"%%41", true, "%A", true, "%41"},
      {"100%", true, "100%", true, ""},
      {"a%4", true, "a%4", true, ""},
      {"%zz", true, "%zz", false, ""},
      {"%4g", true, "%4g", false, ""},
      {"%00x", true, std::string("\0x", 2), true, std::string("\0x", 2)},
      {"", true, "", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string out;
    EXPECT_EQ(PercentDecode(c.in, Escapes::kAddress, out), c.address_ok);
    if (c.address_ok) {
      EXPECT_EQ(out, c.address);
    }
    EXPECT_EQ(PercentDecode(c.in, Escapes::kLocalUrl, out), c.local_ok);
    if (c.local_ok) {
      EXPECT_EQ(out, c.local);
    }
  }
}

TEST(Address, FileAddressesTakenApart) {
  const struct {
    const wchar_t* after_scheme;
    const wchar_t* host;
    const wchar_t* path;
  } cases[] = {
      {L"///C:/Book/a.html", L"", L"/C:/Book/a.html"},
      {L"//Server/share/a.pdf", L"server", L"/share/a.pdf"},
      {L"//server\\share", L"server", L"\\share"},
      {L"/C:/x", L"", L"/C:/x"},
      {L"C:/x", L"", L"C:/x"},
      {L"//host", L"host", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.after_scheme));
    const FileUrlParts<std::wstring> parts = SplitFileUrl(std::wstring(c.after_scheme));
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.path, c.path);
  }
}

TEST(Address, Utf8Unescaped) {
  const struct {
    const wchar_t* url;
    const wchar_t* text;
  } cases[] = {
      {L"page.ht%6Dl", L"page.html"},
      {L"%E5%9B%BE%E7%89%87.jpg", L"\u56FE\u7247.jpg"},
      {L"caf%C3%A9", L"caf\u00E9"},
      {L"100%", L"100%"},
      {L"a+b", L"a+b"},
      {L"\u4E66%20x", L"\u4E66 x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.url));
    EXPECT_EQ(Utf8Unescaped(c.url), c.text);
  }
}

// A referrer's origin, which the reader's input in a web page is matched
// with.
TEST(Address, Origins) {
  const struct {
    const wchar_t* url;
    const wchar_t* origin;
  } cases[] = {
      {L"http://Example.test:8000/a/b?c#d", L"http://example.test:8000"},
      {L"https://user:pw@example.test/", L"https://example.test"},
      {L"http://127.0.0.1:41229/", L"http://127.0.0.1:41229"},
      {L"http://example.test", L"http://example.test"},
      {L"http://example.test?q", L"http://example.test"},
      {L"file:///C:/Book/flipbook.html", L""},
      {L"data:text/html,x", L""},
      {L"about:blank", L""},
      {L"C:\\Book\\a.html", L""},
      {L"http://", L""},
      {L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.url));
    EXPECT_EQ(OriginOf(c.url), c.origin);
  }
}

TEST(FramePopup, FromOtherFramesOnlyWebMailAndPhone) {
  const struct {
    const wchar_t* url;
    bool from_web;  // may leave a frame that is not the publication's
  } cases[] = {
      {L"http://example.test/", true},
      {L"HTTPS://example.test/", true},
      {L"ftp://example.test/x", true},
      {L"mailto:reader@example.test", true},
      {L"tel:+15550100", true},
      {L"local://c/Users/", false},
      {L"file:///C:/Users/notes.txt", false},
      {L"C:\\Users\\notes.txt", false},
      {L"Chapters", false},
      {L"\\\\server\\share\\a.pdf", false},
      {L"javascript:alert(1)", false},
      {L" http://example.test/", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_TRUE(PopupMayLeave(true, c.url));
    EXPECT_EQ(PopupMayLeave(false, c.url), c.from_web);
  }
}

}  // namespace
