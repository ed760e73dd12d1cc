// The titles the engine makes up for pages without one.
#include <gtest/gtest.h>

#include <string>

#include "policy/title.h"

namespace {

TEST(PageTitle, TheEngineNamesAPageWithoutOneAfterItsAddress) {
  const struct {
    const wchar_t* title;
    const wchar_t* url;
    bool address;
  } cases[] = {
      {L"flipbook.html", L"file:///Z:/books/lane/flipbook.html", true},
      {L"flipbook.html", L"Z:\\books\\lane\\flipbook.html", true},
      {L"my book.html", L"file:///C:/books/my%20book.html", true},
      {L"\u00e9t\u00e9.html", L"file:///C:/%C3%A9t%C3%A9.html", true},
      {L"example.test/a?b", L"http://example.test/a?b", true},
      {L"about:blank", L"about:blank", true},
      // Titles of the page's own.
      {L"Seasons of the Lane", L"file:///Z:/books/lane/flipbook.html", false},
      {L"book.html", L"file:///Z:/books/lane/flipbook.html", false},
      {L"Lane", L"file:///Z:/books/Lane", true},
      {L"", L"file:///Z:/books/lane/flipbook.html", false},
      {L"Page 3", L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.title << " " << c.url);
    EXPECT_EQ(IsAddressTitle(c.title, c.url), c.address);
  }
}

}  // namespace
