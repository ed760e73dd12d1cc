// Which frames are the publication's: what an address makes of a frame,
// the judgement of a chain of frames with the frames that were sent
// elsewhere, and what a request or a popup of another frame gets.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/address.h"
#include "engine/browser_view.h"
#include "engine/frame_chain.h"
#include "tests/unit/fake_engine.h"
#include "tests/unit/temp_folder.h"

namespace {

using testing_files::LocalUrl;
using testing_files::TempFolder;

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

TEST(FrameRegistry, ChainOfEngineFrames) {
  fake::Frame main(1, L"file:///C:/pub/flipbook.html");
  fake::Frame iframe(2, L"about:blank", &main);
  fake::Frame child(3, L"", &iframe);
  const std::vector<FrameLink> chain = FrameChainOf(child.get());
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ((std::vector<int64_t>{chain[0].id, chain[1].id, chain[2].id}),
            (std::vector<int64_t>{3, 2, 1}));
  EXPECT_EQ((std::vector<bool>{chain[0].is_main, chain[1].is_main, chain[2].is_main}),
            (std::vector<bool>{false, false, true}));
  EXPECT_EQ(chain[2].url, L"file:///C:/pub/flipbook.html");
  // Every parent handed out came back; the frame itself stays the caller's.
  fake::ExpectAllReturned(main, "main frame");
  fake::ExpectAllReturned(iframe, "iframe");
  fake::ExpectAllReturned(child, "child");
  EXPECT_TRUE(FrameChainOf(nullptr).empty());
}

class FrameRequest : public testing::Test {
 protected:
  TempFolder folder_;
  fake::Engine engine_;
};

// A web page inside the publication learns nothing of the reader's files:
// an existing file, a folder and a missing file get the same answer, the
// one a missing file gets from the publication.
TEST_F(FrameRequest, OnlyThePublicationsFramesAreServed) {
  const std::wstring url = LocalUrl(folder_.File(L"secret.js", "window.secret = 42;"));
  const std::wstring sub = LocalUrl(folder_.Folder(L"sub"));
  const std::wstring missing = LocalUrl(folder_ / L"missing.js");

  fake::Frame main(1, L"file:///C:/pub/flipbook.html");
  fake::Frame chapter(2, L"file:///C:/pub/chapter.html", &main);
  fake::Frame written(3, L"about:blank", &chapter);
  fake::Frame web(4, L"http://127.0.0.1:8000/web.html", &main);
  fake::Frame web_child(5, L"about:blank", &web);
  fake::Frame orphan(6, L"file:///C:/pub/chapter.html", nullptr, true);
  fake::Frame main_blank(7, L"about:blank");
  const struct {
    const char* what;
    fake::Frame* frame;
    bool served;
  } cases[] = {
      {"the main frame", &main, true},
      {"a chapter iframe", &chapter, true},
      {"about:blank under it", &written, true},
      {"a web page", &web, false},
      {"what the web page writes", &web_child, false},
      {"a frame whose parent is unknown", &orphan, false},
      {"a main frame on about:blank", &main_blank, false},
      {"no frame", fake::Load::kNoFrame(), false},
  };
  const fake::Served not_found = fake::Serve(engine_, missing);
  ASSERT_EQ(not_found.status, 404);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fake::Served file = fake::Serve(engine_, url, 7, {}, c.frame);
    const fake::Served gone = fake::Serve(engine_, missing, 7, {}, c.frame);
    if (c.served) {
      EXPECT_EQ(file.status, 200);
      EXPECT_EQ(file.body, "window.secret = 42;");
      // Kept by the engine, the answer would reach other frames unasked.
      EXPECT_EQ(file.headers, fake::HeaderPairs({{L"Cache-Control", L"no-store"}}));
    } else {
      const fake::Served folder = fake::Serve(engine_, sub, 7, {}, c.frame);
      const fake::Served ranged = fake::Serve(engine_, url, 7, {{L"Range", L"bytes=0-5"}},
                                              c.frame);
      for (const fake::Served* refused : {&file, &folder, &ranged}) {
        EXPECT_EQ(refused->status, 404);
        EXPECT_EQ(refused->status_text, L"Not found");
        EXPECT_EQ(refused->mime_type, L"text/html");
        EXPECT_EQ(refused->headers, fake::HeaderPairs({{L"Cache-Control", L"no-store"}}));
      }
      // Byte for byte the answer of a missing file, but for the name.
      std::string page = file.body;
      page.replace(page.find("secret.js"), 9, "missing.js");
      EXPECT_EQ(page, not_found.body);
    }
    EXPECT_EQ(gone.body, not_found.body);
    for (fake::Frame* f : {&main, &chapter, &written, &web, &web_child, &orphan, &main_blank})
      fake::ExpectAllReturned(*f, "frame");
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

// The popup notification itself: what a web page inside the publication
// opens never reaches the window, unless it is a web, mail or phone address.
TEST(FramePopup, TheWindowHearsOnlyWhatMayLeave) {
  std::vector<std::wstring> heard;
  fake::UiThread ui;
  fake::Events events;
  events.on_hand_to_shell = [&heard](const std::wstring& url) { heard.push_back(url); };
  auto* client = events.NewClient();
  cef_client_t* c = client->Record();
  cef_life_span_handler_t* life_span = c->get_life_span_handler(c);
  ASSERT_NE(life_span, nullptr);

  fake::Frame main(1, L"file:///C:/pub/flipbook.html");
  fake::Frame web(4, L"http://127.0.0.1:8000/web.html", &main);
  const struct {
    fake::Frame* opener;
    const wchar_t* url;
  } popups[] = {
      {&web, L"file:///C:/Users/notes.txt"}, {&web, L"local://c/Users/"},
      {&web, L"http://example.test/web"},    {&main, L"file:///C:/pub/notes.txt"},
      {&main, L"local://c/pub/"},            {nullptr, L"local://c/Users/"},
  };
  for (const auto& p : popups) {
    fake::Browser browser;
    const std::wstring target = p.url;
    const cef_string_t url = {const_cast<wchar_t*>(target.c_str()), target.size(), nullptr};
    const cef_string_t name = {nullptr, 0, nullptr};
    cef_popup_features_t features = cef_popup_features_t();
    cef_window_info_t window_info = cef_window_info_t();
    cef_browser_settings_t settings = cef_browser_settings_t();
    cef_client_t* client_slot = nullptr;
    int no_javascript_access = 0;
    EXPECT_EQ(life_span->on_before_popup(life_span, browser.Pass(),
                                         p.opener != nullptr ? p.opener->Pass() : nullptr, &url,
                                         &name, WOD_NEW_FOREGROUND_TAB, 1, &features,
                                         &window_info, &client_slot, &settings,
                                         &no_javascript_access),
              1);
    ui.Run();
    fake::ExpectAllReturned(browser, "browser");
  }
  fake::ExpectAllReturned(main, "main frame");
  fake::ExpectAllReturned(web, "web frame");
  EXPECT_EQ(heard, (std::vector<std::wstring>{L"http://example.test/web",
                                              L"file:///C:/pub/notes.txt", L"local://c/pub/"}));
  life_span->base.release(&life_span->base);
  EXPECT_EQ(c->base.release(&c->base), 1);
}

}  // namespace
