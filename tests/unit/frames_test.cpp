// Which frames are the publication's: what an address makes of a frame,
// and the judgement of a chain of frames with the frames that were sent
// elsewhere.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/address.h"
#include "policy/frames.h"

namespace {

TEST(FrameAddress, Kinds) {
  const struct {
    const wchar_t* url;
    AddressKind kind;
  } cases[] = {
      {L"file:///C:/pub/flipbook.html", AddressKind::kLocal},
      {L"FILE:///C:/pub/", AddressKind::kLocal},
      {L"local://c/pub/a.html", AddressKind::kLocal},
      {L"C:\\pub\\flipbook.html", AddressKind::kLocal},  // a path the engine is sent to
      {L"blob:file%3A///6f0c-11", AddressKind::kLocal},
      {L"blob:file:///6f0c-11", AddressKind::kLocal},
      {L"blob:local://c/6f0c-11", AddressKind::kLocal},
      {L"", AddressKind::kInherit},
      {L"about:blank", AddressKind::kInherit},
      {L"about:srcdoc", AddressKind::kInherit},
      {L"About:Blank#top", AddressKind::kInherit},
      {L"data:text/html,<img src=local://c/x>", AddressKind::kInherit},
      {L"http://127.0.0.1:8000/page.html", AddressKind::kOther},
      {L"https://example.test/", AddressKind::kOther},
      {L"blob:http://127.0.0.1:8000/6f0c-11", AddressKind::kOther},
      {L"blob:http%3A//127.0.0.1/6f0c-11", AddressKind::kOther},
      {L"blob:null/6f0c-11", AddressKind::kOther},  // opaque: nobody to judge by
      {L"blob:about:blank", AddressKind::kOther},
      {L"about:version", AddressKind::kOther},
      {L"about:blankx", AddressKind::kOther},
      {L"chrome-devtools://devtools/inspector.html", AddressKind::kOther},
      {L"filelocal://c/x", AddressKind::kOther},
      {L"\\\\server\\share\\x.html", AddressKind::kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(KindOfAddress(c.url), c.kind);
  }
}

TEST(FrameRegistry, MarksWhatIsSentElsewhereForGood) {
  FrameRegistry registry;
  const struct {
    int64_t id;
    const wchar_t* sent_to;
    bool marked;
    bool local;  // last sent to an address of the publication
  } steps[] = {
      {1, L"about:blank", false, false},
      {1, L"C:\\pub\\flipbook.html", false, true},
      {2, L"file:///C:/pub/chapter.html", false, true},
      {3, L"local://c/pub/", false, true},
      {4, L"data:text/html,x", false, false},
      {5, L"blob:file%3A///6f0c", false, true},
      {6, L"http://127.0.0.1:8000/", true, false},
      {7, L"blob:https://example.test/6f0c", true, false},
      // Back to the publication: still marked.
      {6, L"file:///C:/pub/chapter.html", true, true},
      {6, L"about:blank", true, false},
      {2, L"https://example.test/", true, false},
      {2, L"file:///C:/pub/chapter.html", true, true},
      // Only the last address counts for where a frame was sent.
      {3, L"about:srcdoc", false, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.id);
    registry.SentTo(s.id, s.sent_to);
    EXPECT_EQ(registry.IsMarked(s.id), s.marked);
    EXPECT_EQ(registry.WasSentToLocal(s.id), s.local);
  }
  EXPECT_FALSE(registry.IsMarked(1));
  EXPECT_FALSE(registry.IsMarked(99));
}

TEST(FrameRegistry, ChainTable) {
  FrameRegistry registry;
  registry.SentTo(7, L"http://127.0.0.1:8000/web.html");  // a web page in an iframe
  registry.SentTo(9, L"https://example.test/");           // went to the web, came back
  registry.SentTo(11, L"file:///C:/pub/flipbook.html");   // the first load of the book
  registry.SentTo(12, L"local://c/pub/ch.html");          // a chapter under the web page
  registry.SentTo(13, L"file:///C:/pub/flipbook.html");
  registry.SentTo(13, L"about:blank");                    // then sent to a blank page
  registry.SentTo(14, L"file:///C:/pub/flipbook.html");
  registry.ShowsForeign(14);  // then showed a page no navigation sent it to
  const std::wstring pub = L"file:///C:/pub/flipbook.html";
  const struct {
    const char* what;
    std::vector<FrameLink> chain;
    bool publication;
  } cases[] = {
      {"no frame", {}, false},
      {"the main frame", {{1, true, pub}}, true},
      {"a main frame shown as a path", {{1, true, L"C:\\pub\\flipbook.html"}}, true},
      {"a main frame through local:", {{1, true, L"local://c/pub/flipbook.html"}}, true},
      {"a chapter iframe", {{2, false, L"file:///C:/pub/ch.html"}, {1, true, pub}}, true},
      {"an iframe being made", {{3, false, L""}, {1, true, pub}}, true},
      {"about:blank written by the publication",
       {{4, false, L"about:blank"}, {1, true, pub}}, true},
      {"srcdoc", {{4, false, L"about:srcdoc"}, {1, true, pub}}, true},
      {"data: of the publication", {{4, false, L"data:text/html,x"}, {1, true, pub}}, true},
      {"blob: of the publication", {{4, false, L"blob:file%3A///6f"}, {1, true, pub}}, true},
      {"two levels down",
       {{5, false, L"about:blank"}, {2, false, L"file:///C:/pub/ch.html"}, {1, true, pub}},
       true},
      // Where the frame was sent, while its address is still the one before.
      {"a main frame sent to the book, still on about:blank", {{11, true, L"about:blank"}}, true},
      {"a main frame sent to the book, no address yet", {{11, true, L""}}, true},
      {"a main frame sent to about:blank after the book", {{13, true, L"about:blank"}}, false},
      {"a main frame sent to the book, now on a data: page", {{11, true, L"data:text/html,x"}},
       false},
      // A foreign document in the main frame, and what it makes.
      {"a main frame showing a foreign page", {{14, true, L"about:blank"}}, false},
      {"an iframe under it", {{2, false, L"file:///C:/pub/ch.html"}, {14, true, pub}}, false},
      // A web page and everything it makes.
      {"a marked iframe", {{7, false, L"file:///C:/pub/ch.html"}, {1, true, pub}}, false},
      {"a marked iframe, address not yet updated", {{7, false, L"about:blank"}, {1, true, pub}},
       false},
      {"an iframe showing the web", {{8, false, L"http://x.test/"}, {1, true, pub}}, false},
      {"its local: child", {{10, false, L"local://c/"}, {7, false, L"http://x/"}, {1, true, pub}},
       false},
      {"its about:blank child", {{10, false, L"about:blank"}, {8, false, L"http://x/"},
                                 {1, true, pub}},
       false},
      {"a chapter sent there by it", {{12, false, L"about:blank"}, {7, false, L"http://x/"},
                                      {1, true, pub}},
       false},
      {"its data: child", {{10, false, L"data:text/html,x"}, {7, false, L""}, {1, true, pub}},
       false},
      {"a blob of a web origin", {{4, false, L"blob:http://x.test/6f"}, {1, true, pub}}, false},
      {"a frame that was on the web once", {{9, false, L"file:///C:/pub/ch.html"},
                                            {1, true, pub}},
       false},
      {"a marked main frame", {{2, false, L"file:///C:/pub/ch.html"}, {9, true, pub}}, false},
      // Nothing local to judge by, or no way up to the main frame.
      {"a main frame on about:blank", {{1, true, L"about:blank"}}, false},
      {"a main frame on data:", {{1, true, L"data:text/html,x"}}, false},
      {"a main frame on the web", {{1, true, L"http://x.test/"}}, false},
      {"an iframe without a parent", {{2, false, L"file:///C:/pub/ch.html"}}, false},
      {"a chain broken higher up",
       {{5, false, L"about:blank"}, {2, false, L"file:///C:/pub/ch.html"}}, false},
      {"a frame without an identifier", {{-1, false, L"about:blank"}, {1, true, pub}}, false},
      {"a main frame without an identifier", {{-4, true, pub}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChainIsPublication(c.chain, registry), c.publication);
  }
}

// A foreign page in the main frame is foreign until the frame is sent to
// a page of the publication again.
TEST(FrameRegistry, ForeignUntilSentBack) {
  FrameRegistry registry;
  registry.SentTo(1, L"file:///C:/pub/flipbook.html");
  registry.ShowsForeign(1);
  EXPECT_TRUE(registry.IsForeign(1));
  EXPECT_FALSE(registry.WasSentToLocal(1));
  registry.SentTo(1, L"https://example.test/");
  EXPECT_TRUE(registry.IsForeign(1));
  registry.SentTo(1, L"file:///C:/pub/flipbook.html");
  EXPECT_FALSE(registry.IsForeign(1));
  EXPECT_TRUE(registry.WasSentToLocal(1));
  EXPECT_FALSE(registry.IsForeign(2));
}

TEST(FrameRegistry, MarkedFromOneThreadAskedFromOthers) {
  FrameRegistry registry;
  std::atomic<bool> go{false};
  std::vector<std::thread> askers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    askers.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 20000; ++i)
        if (registry.IsMarked(-1 - i)) ++wrong;  // never marked
    });
  go = true;
  for (int64_t id = 0; id < 20000; ++id) registry.SentTo(id, L"http://x.test/");
  for (std::thread& t : askers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  for (int64_t id = 0; id < 20000; id += 997) EXPECT_TRUE(registry.IsMarked(id));
}

}  // namespace
