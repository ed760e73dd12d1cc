// Where the main frame may go, what goes to the shell instead, and how often
// a page may be brought back.
#include <gtest/gtest.h>

#include <string>

#include "base/address.h"
#include "engine/cef_capi.h"
#include "policy/navigation.h"

namespace {

const wchar_t kBook[] = L"file:///C:/Book/flipbook.html";

bool OnlyBooksIsFolder(const std::wstring& local_url) { return local_url == L"local://c/Books"; }

TEST(Navigation, MainFrameStaysOnPagesOfThePublicationsKind) {
  const NavigationVerdict stay = NavigationVerdict::kStay, cancel = NavigationVerdict::kCancel,
                          hand_off = NavigationVerdict::kHandOff;
  const unsigned client = TT_CLIENT_REDIRECT_FLAG, server = TT_SERVER_REDIRECT_FLAG;
  const bool reader = true, nobody = false;
  const struct {
    const wchar_t* url;
    const wchar_t* method;
    unsigned transition;
    bool is_main;
    bool reader_asked;
    NavigationVerdict verdict;
  } cases[] = {
      // Pages of a publication, whatever their query or fragment, and
      // whoever asked.
      {L"file:///C:/Book/second.html", L"GET", TT_LINK, true, reader, stay},
      {L"file:///C:/Book/SECOND.HTM?page=2#top", L"GET", TT_LINK, true, nobody, stay},
      {L"file:///C:/Book/page.xhtml", L"POST", TT_FORM_SUBMIT, true, reader, stay},
      {L"FILE:///C:/Book/p.ht%6Dl", L"GET", TT_LINK, true, reader, stay},
      {L"file:/C:/Book/second.html", L"GET", TT_LINK | client, true, nobody, stay},
      {L"local://c/Books/index.html", L"GET", TT_LINK, true, reader, stay},
      {L"local://c/Books", L"GET", TT_LINK, true, nobody, stay},
      {L"local://c/Books?sort=name", L"GET", TT_LINK, true, reader, stay},
      {L"file:///C:/Book/flipbook.html#page=5", L"GET", TT_LINK, true, reader, stay},
      // The type is the document's, not the query's or the fragment's.
      {L"file:///C:/Book/manual.pdf", L"GET", TT_LINK, true, reader, hand_off},
      {L"file:///C:/Book/manual.pdf?x=.html", L"GET", TT_LINK, true, reader, hand_off},
      {L"file:///C:/Book/manual.pdf#a.html", L"GET", TT_LINK, true, reader, hand_off},
      {L"file:///C:/Book.html/notes.txt", L"GET", TT_LINK, true, reader, hand_off},
      {L"file:///C:/", L"GET", TT_LINK, true, reader, hand_off},
      {L"file:///C:/Book/html", L"GET", TT_LINK, true, reader, hand_off},
      {L"local://c/Books/manual.pdf", L"GET", TT_LINK, true, reader, hand_off},
      {L"local://c/Missing/", L"GET", TT_LINK, true, reader, hand_off},
      // A page on another machine is no page of ours.
      {L"file://server/share/page.html", L"GET", TT_LINK, true, reader, hand_off},
      // What the reader asked for goes to the shell, also when a script of
      // the page sent it on the reader's click; what a page does with
      // nobody near, and a form it posts, go nowhere.
      {L"http://example.test/", L"GET", TT_LINK, true, reader, hand_off},
      {L"https://example.test/a", L"get", TT_EXPLICIT, true, reader, hand_off},
      {L"mailto:reader@example.test", L"GET", TT_LINK, true, reader, hand_off},
      {L"http://example.test/r", L"GET", TT_LINK | server, true, reader, hand_off},
      {L"http://example.test/", L"GET", TT_LINK | client, true, reader, hand_off},
      {L"mailto:reader@example.test", L"GET", TT_LINK | client, true, reader, hand_off},
      {L"http://example.test/", L"GET", TT_LINK, true, nobody, cancel},
      {L"http://example.test/", L"GET", TT_LINK | client | server, true, nobody, cancel},
      {L"file:///C:/Book/manual.pdf", L"GET", TT_LINK, true, nobody, cancel},
      {L"http://example.test/form", L"POST", TT_FORM_SUBMIT, true, reader, cancel},
      {L"data:text/html,<p>x", L"GET", TT_LINK, true, reader, hand_off},
      {L"file:///C:/Book/page.html?q#f", L"PUT", TT_LINK, true, nobody, stay},
      // A path a web page made into an address of its own.
      {L"c:\\Book\\manual.pdf", L"GET", TT_LINK, true, reader, cancel},
      {L"C:/Book/manual.pdf", L"GET", TT_LINK | client, true, reader, cancel},
      // Frames inside the page go where they like.
      {L"http://example.test/", L"GET", TT_AUTO_SUBFRAME, false, nobody, stay},
      {L"file:///C:/", L"POST", TT_MANUAL_SUBFRAME | client, false, nobody, stay},
      {L"local://c/Books/manual.pdf", L"GET", TT_AUTO_SUBFRAME, false, reader, stay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url, c.url + wcslen(c.url)));
    SCOPED_TRACE(c.reader_asked ? "the reader asked" : "nobody asked");
    Navigation n;
    n.url = c.url;
    n.method = c.method;
    n.transition = c.transition;
    n.is_main = c.is_main;
    n.current_url = kBook;
    EXPECT_EQ(JudgeNavigation(n, c.reader_asked, std::wstring(), &OnlyBooksIsFolder), c.verdict);
  }
}

// Input a moment before counts, input long ago or none does not.
TEST(Navigation, TheReaderAskedShortlyBefore) {
  const struct {
    uint64_t input_ms, now_ms;
    bool asked;
  } cases[] = {{0, 5000, false},     {4000, 5000, true},   {3999, 5000, false},
               {5000, 5000, true},   {4990, 5000, true},   {6000, 5000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input_ms);
    EXPECT_EQ(ReaderAskedAt(c.input_ms, c.now_ms), c.asked);
  }
}

TEST(Navigation, AnotherFragmentOfTheShownDocumentStays) {
  const struct {
    const wchar_t* url;
    const wchar_t* current;
    bool stays;
  } cases[] = {
      {L"local://c/Books/notes.txt#part2", L"local://c/Books/notes.txt", true},
      {L"local://c/Books/notes.txt#part2", L"local://c/Books/notes.txt#part1", true},
      {L"local://c/Books/notes.txt", L"local://c/Books/notes.txt#part1", false},
      {L"local://c/Books/notes.txt?v=2#part2", L"local://c/Books/notes.txt", false},
      {L"local://c/Books/other.txt#part2", L"local://c/Books/notes.txt", false},
      {L"about:blank#x", L"about:blank", false},
      {L"#x", L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url, c.url + wcslen(c.url)));
    EXPECT_EQ(StaysInViewer(c.url, c.current, std::wstring(), &OnlyBooksIsFolder), c.stays);
  }
}

// A publication on a share: its own machine's pages stay, another's do not.
TEST(Navigation, PublicationOnAShare) {
  const std::wstring home = FileHostOf(L"\\\\Server\\Share\\Book\\");
  EXPECT_EQ(home, L"server");
  EXPECT_EQ(FileHostOf(L"C:\\Book\\"), L"");
  EXPECT_TRUE(StaysInViewer(L"file://server/share/Book/flipbook.html", L"", home,
                            &OnlyBooksIsFolder));
  EXPECT_TRUE(StaysInViewer(L"file://SERVER/share/Book/p.html", L"", home, &OnlyBooksIsFolder));
  EXPECT_FALSE(StaysInViewer(L"file://other/share/p.html", L"", home, &OnlyBooksIsFolder));
  EXPECT_TRUE(StaysInViewer(L"file:///C:/Book/p.html", L"", home, &OnlyBooksIsFolder));
}

TEST(Navigation, BlankAddresses) {
  const struct {
    const wchar_t* url;
    bool blank;
  } cases[] = {{L"about:blank", true},       {L"ABOUT:BLANK", true},
               {L"about:blank#top", true},   {L"about:blank?x", true},
               {L"data:text/html,x", true},  {L"Data:,", true},
               {L"about:blankety", false},   {L"about:version", false},
               {L"file:///C:/about:blank", false}, {L"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url, c.url + wcslen(c.url)));
    EXPECT_EQ(IsBlankAddress(c.url), c.blank);
  }
}

TEST(Navigation, HandOffsAtMostOnceASecond) {
  RateGate gate(1000);
  EXPECT_TRUE(gate.Pass(0));  // the first, also at the clock's start
  EXPECT_FALSE(gate.Pass(100));
  EXPECT_FALSE(gate.Pass(999));
  EXPECT_TRUE(gate.Pass(1000));
  EXPECT_FALSE(gate.Pass(1999));
  EXPECT_TRUE(gate.Pass(5000));
}

TEST(Navigation, ThreeRestartsInAnyMinute) {
  Budget restarts(3, 60000);
  EXPECT_TRUE(restarts.Take(1000));
  EXPECT_TRUE(restarts.Take(2000));
  EXPECT_TRUE(restarts.Take(3000));
  EXPECT_FALSE(restarts.Take(4000));
  EXPECT_FALSE(restarts.Take(60999));  // refused ones do not count
  EXPECT_TRUE(restarts.Take(61000));   // the first has left the minute
  EXPECT_FALSE(restarts.Take(61500));
  EXPECT_TRUE(restarts.Take(62000));
}

TEST(Navigation, ForeignOnlyAfterThePublicationBeganToLoad) {
  PageMemory page;
  // The browser's own start.
  EXPECT_FALSE(page.NoteLoadStart(L"about:blank", false));
  EXPECT_FALSE(page.NoteLoadStart(L"", false));
  EXPECT_FALSE(page.NoteLoadStart(kBook, true));
  EXPECT_TRUE(page.NoteLoadStart(L"about:blank", false));
  EXPECT_TRUE(page.NoteLoadStart(L"data:text/html,x", false));
  // However a document the rule would not keep got there, the book comes
  // back, and a lost page does not come back to it.
  EXPECT_TRUE(page.NoteLoadStart(L"view-source:file:///C:/Book/flipbook.html", false));
  EXPECT_TRUE(page.NoteLoadStart(L"http://example.test/", false));
  EXPECT_EQ(page.last_staying, kBook);
  EXPECT_FALSE(page.NoteLoadStart(L"file:///C:/Book/second.html#p", true));
  EXPECT_EQ(page.last_staying, L"file:///C:/Book/second.html#p");
}

TEST(Navigation, WhereALostPageComesBack) {
  PageMemory fresh;
  PageMemory seen;
  seen.last_staying = L"file:///C:/Book/second.html";
  EXPECT_EQ(AddressToRestore(L"file:///C:/Book/second.html#p=4", true, seen, kBook),
            L"file:///C:/Book/second.html#p=4");
  EXPECT_EQ(AddressToRestore(L"about:blank", false, seen, kBook), L"file:///C:/Book/second.html");
  EXPECT_EQ(AddressToRestore(L"", false, fresh, kBook), kBook);
}

}  // namespace
