// What a page may do to the reader: who asked for a navigation, a popup, a
// download or a box, and what a document the book would not keep gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "policy/page_rules.h"

namespace {

const wchar_t kBook[] = L"file:///C:/Book/flipbook.html";
const wchar_t kWeb[] = L"http://web.test:8000";

// The book in C:\Book, with a zip and a folder in it; the reader's own
// notes beside it.
PageRulesSettings Book() {
  PageRulesSettings s;
  s.publication = kBook;
  s.folder = L"C:\\Book\\";
  s.path_of = [](const std::wstring& url) -> std::wstring {
    std::wstring path;
    if (url.compare(0, 8, L"file:///") == 0) path = url.substr(8);
    else if (url.compare(0, 8, L"local://") == 0) path = url.substr(8, 1) + L":" + url.substr(9);
    else if (url.size() > 2 && url[1] == L':') path = url;
    else return std::wstring();
    path = path.substr(0, path.find_first_of(L"?#"));
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
  };
  s.kind_of = [](const std::wstring& path) {
    if (path == L"C:\\Book\\book.zip" || path == L"c:\\Book\\book.zip" ||
        path == L"C:\\Users\\notes.txt")
      return FileKind::kFile;
    if (path == L"C:\\Book\\Chapters\\" || path == L"C:\\Book\\" || path == L"C:\\Users\\")
      return FileKind::kFolder;
    return FileKind::kNothing;
  };
  return s;
}

// The rules with the book's first page shown.
struct Shown {
  PageRules rules{Book()};
  Shown() { rules.MainFrameLoadStart(kBook); }
};

enum Input { kNone, kToBook, kToWeb, kToOtherWeb };

void Give(PageRules& rules, Input input, uint64_t at_ms) {
  InputTarget target;
  if (input == kNone) return;
  target.publication = input == kToBook;
  if (input == kToWeb) target.origin = kWeb;
  if (input == kToOtherWeb) target.origin = L"http://other.test";
  rules.NoteInput(at_ms, target);
}

Navigation TopTo(const std::wstring& url, const std::wstring& referrer = L"",
                 bool hidden = false) {
  Navigation n;
  n.url = url;
  n.method = L"GET";
  n.is_main = true;
  n.current_url = kBook;
  n.referrer = referrer;
  n.referrer_hidden = hidden;
  return n;
}

// A navigation of the top that leaves the book: the book's own (no
// referrer) goes on after the reader's input anywhere; a web page's (its
// referrer, or one it hid) only after input that went to it.
TEST(PageRules, WhoSentTheTopAway) {
  const NavigationVerdict cancel = NavigationVerdict::kCancel,
                          hand_off = NavigationVerdict::kHandOff,
                          stay = NavigationVerdict::kStay;
  const std::wstring page = std::wstring(kWeb) + L"/page.html";
  const struct {
    const char* what;
    Navigation navigation;
    Input input;
    uint64_t ms_after_input;
    NavigationVerdict verdict;
  } cases[] = {
      {"the book's button on the reader's click", TopTo(L"http://example.test/"), kToBook, 20,
       hand_off},
      {"the book's button, the click in a web page", TopTo(L"mailto:a@example.test"), kToWeb, 20,
       hand_off},
      {"the book's timer", TopTo(L"http://example.test/"), kNone, 0, cancel},
      {"the book's, a click long before", TopTo(L"http://example.test/"), kToBook, 1001, cancel},
      {"the web page's link on the reader's click in it", TopTo(L"http://example.test/", page),
       kToWeb, 20, hand_off},
      {"the web page's timer while the reader clicks the book",
       TopTo(L"http://example.test/", page), kToBook, 20, cancel},
      {"the web page's, the click in another web page", TopTo(L"http://example.test/", page),
       kToOtherWeb, 20, cancel},
      {"the web page's, origin only", TopTo(L"http://example.test/", std::wstring(kWeb) + L"/"),
       kToWeb, 20, hand_off},
      {"the web page's with nobody near", TopTo(L"http://example.test/", page), kNone, 0, cancel},
      {"a hidden referrer, the click in the book", TopTo(L"http://example.test/", L"", true),
       kToBook, 20, cancel},
      {"a hidden referrer, the click in a web page", TopTo(L"http://example.test/", L"", true),
       kToOtherWeb, 20, hand_off},
      {"the book's local page as referrer", TopTo(L"http://example.test/", kBook), kToBook, 20,
       hand_off},
      {"a page of the book, whoever asks", TopTo(L"file:///C:/Book/second.html", page), kNone, 0,
       stay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shown shown;
    Give(shown.rules, c.input, 5000);
    EXPECT_EQ(shown.rules.Browse(c.navigation, 5000 + c.ms_after_input), c.verdict);
  }
}

TEST(PageRules, HandOffsAtMostOnceASecond) {
  Shown shown;
  Give(shown.rules, kToBook, 5000);
  EXPECT_EQ(shown.rules.Browse(TopTo(L"http://example.test/1"), 5010), NavigationVerdict::kHandOff);
  Give(shown.rules, kToBook, 5500);
  EXPECT_EQ(shown.rules.Browse(TopTo(L"http://example.test/2"), 5510), NavigationVerdict::kCancel);
  Give(shown.rules, kToBook, 6010);
  EXPECT_EQ(shown.rules.Browse(TopTo(L"http://example.test/3"), 6020), NavigationVerdict::kHandOff);
}

TEST(PageRules, PopupsOfTheBookAndOfAWebPage) {
  const struct {
    bool from_publication, gesture;
    const wchar_t* url;
    bool passes;
  } cases[] = {
      {true, false, L"http://example.test/", true},
      {true, false, L"file:///C:/Book/manual.pdf", true},
      {true, true, L"local://c/Book/Chapters/", true},
      {false, true, L"http://example.test/", true},
      {false, true, L"mailto:a@example.test", true},
      {false, false, L"http://example.test/", false},
      {false, true, L"file:///C:/Users/notes.txt", false},
      {false, true, L"C:\\Users\\", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url, c.url + wcslen(c.url)));
    Shown shown;
    EXPECT_EQ(shown.rules.Popup(c.url, c.from_publication, c.gesture), c.passes);
  }
}

TEST(PageRules, DownloadsNeedTheReaderAndStayInTheBooksFolder) {
  const struct {
    const wchar_t* url;
    Input input;
    bool passes;
  } cases[] = {
      {L"file:///C:/Book/book.zip", kToBook, true},
      {L"local://c/Book/book.zip?v=2#x", kToWeb, true},
      {L"http://example.test/a.zip", kToBook, true},
      {L"http://example.test/a.zip", kNone, false},
      {L"file:///C:/Book/book.zip", kNone, false},
      {L"file:///C:/Book/", kToBook, false},
      {L"file:///C:/Book/Chapters/", kToBook, false},
      {L"local://c/Book/Chapters/", kToBook, false},
      {L"file:///C:/Users/", kToBook, false},
      {L"file:///C:/Users/notes.txt", kToBook, false},
      {L"C:\\Users\\notes.txt", kToBook, false},
      {L"file:///C:/Book/missing.zip", kToBook, false},
      {L"file:///C:/Bookshelf/book.zip", kToBook, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url, c.url + wcslen(c.url)));
    Shown shown;
    Give(shown.rules, c.input, 5000);
    EXPECT_EQ(shown.rules.Download(c.url, 5100), c.passes);
  }
}

// A page that clicks its download link again and again: once, however long
// it keeps on; the same link after a pause goes on again.
TEST(PageRules, ADownloadBurstGoesOnOnce) {
  Shown shown;
  std::vector<bool> passed;
  for (uint64_t at : {5000, 5500, 6000, 8500, 11000, 14001}) {
    Give(shown.rules, kToBook, at - 10);
    passed.push_back(shown.rules.Download(L"file:///C:/Book/book.zip", at));
  }
  EXPECT_EQ(passed, (std::vector<bool>{true, false, false, false, false, true}));
  Give(shown.rules, kToBook, 14100);
  EXPECT_TRUE(shown.rules.Download(L"http://example.test/a.zip", 14110));
}

// The reader can always get out of a web page's boxes; the book's stay.
TEST(PageRules, AWebPageThatKeepsAskingIsAnsweredUnshown) {
  Shown shown;
  std::vector<bool> web, other, book;
  for (uint64_t at = 1000; at < 1600; at += 100) {
    web.push_back(shown.rules.ShowDialog(L"http://web.test:8000/", at));
    book.push_back(shown.rules.ShowDialog(L"file:///", at));
  }
  EXPECT_EQ(web, (std::vector<bool>{true, true, true, false, false, false}));
  EXPECT_EQ(book, std::vector<bool>(6, true));
  // Answered unshown for good, also long after; another page has its own
  // count.
  EXPECT_FALSE(shown.rules.ShowDialog(L"http://web.test:8000/", 60000));
  EXPECT_TRUE(shown.rules.ShowDialog(L"http://other.test/", 60000));
  // Boxes far apart are shown; a new load of the book starts anew.
  PageRules rules(Book());
  for (uint64_t at : {1000, 20000, 40000, 60000, 80000}) other.push_back(rules.ShowDialog(L"http://a.test/", at));
  EXPECT_EQ(other, std::vector<bool>(5, true));
  shown.rules.MainFrameLoadStart(L"file:///C:/Book/second.html");
  EXPECT_TRUE(shown.rules.ShowDialog(L"http://web.test:8000/", 60100));
}

// From a foreign document's first load until the book begins to load
// again, nothing reaches the shell: not its popups, its downloads, its
// navigations, nor its boxes; the book then comes back to where it was.
TEST(PageRules, AForeignDocumentGetsNothingUntilTheBookIsBack) {
  PageRules rules(Book());
  // The engine's own blank start is no foreign page.
  EXPECT_FALSE(rules.MainFrameLoadStart(L"about:blank"));
  EXPECT_FALSE(rules.ShowsForeign());
  EXPECT_FALSE(rules.MainFrameLoadStart(kBook));
  EXPECT_FALSE(rules.MainFrameLoadStart(L"file:///C:/Book/second.html#p=3"));
  for (const wchar_t* foreign : {L"data:text/html,x", L"about:blank",
                                 L"view-source:file:///C:/Book/flipbook.html"}) {
    SCOPED_TRACE(std::string(foreign, foreign + wcslen(foreign)));
    EXPECT_TRUE(rules.MainFrameLoadStart(foreign));
    EXPECT_TRUE(rules.ShowsForeign());
    Give(rules, kToBook, 5000);
    EXPECT_FALSE(rules.Popup(L"http://example.test/", true, true));
    EXPECT_FALSE(rules.Download(L"http://example.test/a.zip", 5010));
    EXPECT_EQ(rules.Browse(TopTo(L"http://example.test/"), 5010), NavigationVerdict::kCancel);
    EXPECT_FALSE(rules.ShowDialog(L"", 5010));
    EXPECT_FALSE(rules.ShowDialog(L"file:///", 5010));
    EXPECT_TRUE(rules.LeaveWithoutAsking(foreign));
    // Its load ended and the book is not back: it is loaded again.
    EXPECT_TRUE(rules.MainFrameLoadEnd(foreign));
    EXPECT_EQ(rules.AddressToRestore(L""), L"file:///C:/Book/second.html#p=3");
    EXPECT_FALSE(rules.MainFrameLoadStart(L"file:///C:/Book/second.html#p=3"));
    EXPECT_FALSE(rules.ShowsForeign());
    EXPECT_FALSE(rules.MainFrameLoadEnd(L"file:///C:/Book/second.html#p=3"));
    EXPECT_TRUE(rules.Popup(L"http://example.test/", true, false));
  }
}

}  // namespace
