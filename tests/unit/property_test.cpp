// Generated hostile input, with fixed seeds: a million URLs through the URL
// decoding and the page builders, a few thousand through the whole handler.
// Nothing may crash or throw but the documented conversion error, no
// decoded text may be longer than its input, and every request is answered.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "base/ansi_text.h"
#include "base/errors.h"
#include "scheme/dir_listing.h"
#include "scheme/local_scheme.h"
#include "scheme/local_url.h"
#include "tests/unit/fake_engine.h"
#include "tests/unit/temp_folder.h"

namespace {

// Pieces a hostile URL is made of.
const wchar_t* const kPieces[] = {
    L"/",        L"\\",       L"..",        L"%2F",        L"%5C",      L"%00",      L"%C0%80",
    L"%",        L"%4",       L"%%",        L"%zz",        L"%4g",      L"+",        L"?",
    L"#",        L"%3F",      L"%C3",       L"%C3%A9",     L"%E4%B8%AD", L"%E4%B8",  L"%F0%9F%98%80",
    L"%FF",      L"%80",      L"%C0%AF",    L"%E0%80%AF",  L"COM1",     L"nul .txt", L"CON.",
    L"LPT%C2%B9", L"CONOUT$", L"%5C%5C%3F%5C", L"\\\\?\\", L"%5C%5Chost%5Cshare", L"*",  L"a.txt",
    L"\u00E9",   L"\u4E2D",   L"\xD83D",    L"\xDE00",     L"\uFFFF",   L"<",        L">",
    L"\"",       L"&",        L"\r\n",      L"</script>",  L" ",        L".",        L":"};

const wchar_t* const kHeads[] = {L"local://C/", L"local://c/", L"local://", L"local:/",
                                 L"local:",     L"",           L"local:///", L"x:y://C/",
                                 L"local://%5C%5Chost%5Cshare/"};

class UrlMaker {
 public:
  explicit UrlMaker(uint32_t seed) : random_(seed) {}

  std::wstring Next(const std::wstring& head_override = std::wstring()) {
    std::wstring url = head_override.empty() ? Pick(kHeads) : head_override;
    // Now and then an input far past 32 KiB.
    const size_t pieces = Below(5000) == 0 ? 12000 : Below(24);
    for (size_t i = 0; i < pieces; ++i) {
      switch (Below(4)) {
        case 0:
          url += static_cast<wchar_t>(0x20 + Below(0x5F));  // printable ASCII
          break;
        case 1:
          url += static_cast<wchar_t>(Below(0x10000));  // any unit, surrogates too
          break;
        default:
          url += Pick(kPieces);
          break;
      }
    }
    return url;
  }

 private:
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  template <size_t N>
  const wchar_t* Pick(const wchar_t* const (&items)[N]) {
    return items[Below(N)];
  }
  std::mt19937 random_;
};

bool HasMarkupOrLineEnd(const std::string& text) {
  return text.find_first_of("<>\r\n") != std::string::npos;
}

void CheckOne(const std::wstring& url, UINT code_page) {
  std::wstring path;
  try {
    path = FilePathFromLocalUrl(url, code_page);
  } catch (const EConvertError&) {
    return;  // the one documented failure: a "%" before two non-hex digits
  }
  ASSERT_LE(path.size(), url.size()) << "decoded text longer than its input";
  const std::string bytes = WideToAnsi(path, code_page);
  IsServablePath(bytes, code_page);
  const std::string escaped = EscapeScriptText(path, code_page);
  ASSERT_FALSE(HasMarkupOrLineEnd(escaped)) << "a name could end the script or the string";
  // Between '<script>start("' and '");</script>' CR LF.
  const std::string start = StartLine(bytes, code_page);
  ASSERT_FALSE(HasMarkupOrLineEnd(start.substr(15, start.size() - 15 - 14)));
  const std::string page = MessagePage(bytes, "not found", code_page);
  const size_t h1 = page.find("<h1>") + 4;
  const std::string heading = page.substr(h1, page.find("</h1>", h1) - h1);
  ASSERT_EQ(heading.find_first_of("<>"), std::string::npos) << "markup in the heading";
}

TEST(Generated, MillionUrlsThroughDecodingAndPageBuilders) {
  UrlMaker maker(20261221);
  for (int i = 0; i < 1000000; ++i) {
    const std::wstring url = maker.Next();
    CheckOne(url, i % 4 == 0 ? 936 : 1252);
    if (HasFatalFailure()) {
      ADD_FAILURE() << "input " << i << " of " << url.size() << " units";
      return;
    }
  }
}

TEST(Generated, ThousandsOfRequestsThroughTheHandler) {
  testing_files::TempFolder temp;
  temp.File(L"a.txt", "alpha");
  temp.File(L"b b.bin", std::string(5000, 'b'));
  temp.Folder(L"sub");
  fake::Engine engine;
  UrlMaker maker(4242);
  const std::wstring root = testing_files::LocalUrl(temp.path()) + L"/";
  for (int i = 0; i < 3000; ++i) {
    const std::wstring url = maker.Next(i % 3 == 0 ? std::wstring() : root);
    const fake::Served s = fake::Serve(engine, url, 1 + i % 5000);
    SCOPED_TRACE(testing::Message() << "request " << i);
    ASSERT_EQ(s.process_answer, 1);
    ASSERT_EQ(s.conts_in_process, 1);
    ASSERT_TRUE(s.status == 200 || s.status == 404 || s.status == 500) << s.status;
    ASSERT_EQ(static_cast<int64_t>(s.body.size()), s.length) << "an incomplete response";
    ASSERT_EQ(s.stalls, 0);
  }
}

}  // namespace
