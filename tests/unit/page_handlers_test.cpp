// The context menu, drags and downloads as the engine hands them to the
// viewer: what stays of a menu, which drags are refused, and that every
// download is cancelled, each record going back once.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/page_handlers.h"
#include "tests/unit/fake_engine.h"

namespace {

const int kSep = -1;  // a separator in the tables below

std::vector<MenuEntry> Entries(const std::vector<int>& ids) {
  std::vector<MenuEntry> entries;
  for (const int id : ids) entries.push_back({id, id == kSep});
  return entries;
}

TEST(MenuFilter, KeptEntries) {
  const struct {
    const char* name;
    std::vector<int> ids;
    std::vector<size_t> kept;
  } cases[] = {
      {"page", {100, 101, kSep, 131, 132}, {3}},
      {"selection", {113}, {0}},
      {"editable", {110, 111, kSep, 112, 113, 114, 115, kSep, 116}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"spelling", {200, 201, kSep, 206, kSep, 110}, {0, 1, 2, 3, 4, 5}},
      {"no suggestions", {205, kSep, 113}, {0, 1, 2}},
      {"doubled separators", {113, kSep, kSep, 100, kSep, 131}, {0, 1, 5}},
      {"separators at the ends", {kSep, 113, kSep}, {1}},
      {"nothing kept", {100, 101, kSep, 102, 132}, {}},
      {"custom entries", {220, kSep, 250, 26500}, {}},
      {"empty", {}, {}},
      {"the bounds", {109, 110, 116, 117, 130, 131, 132, 199, 200, 206, 207}, {1, 2, 5, 8, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeptMenuEntries(Entries(c.ids)), c.kept);
  }
}

// The engine's menu model: entries by index, as the handler reads and
// removes them.
using Model = fake::Answering<cef_menu_model_t, enginefake::MenuFacts>;

TEST(ContextMenu, TheModelKeepsWhatTheFilterKeeps) {
  const struct {
    std::vector<int> before, after;
    int clears;
  } cases[] = {
      {{100, 101, kSep, 131, 132}, {131}, 0},
      {{113, kSep, kSep, 100, kSep, 131, 132, kSep}, {113, kSep, 131}, 0},
      {{100, 101, kSep, 102, 132}, {}, 1},
  };
  for (const auto& c : cases) {
    auto* handler = new ContextMenuHandler();
    cef_context_menu_handler_t* h = handler->Record();
    fake::Browser browser;
    fake::Frame frame;
    fake::Record<cef_context_menu_params_t> params;
    Model model({c.before});
    h->on_before_context_menu(h, browser.Pass(), frame.Pass(), params.Pass(), model.Pass());
    EXPECT_EQ(model.facts.ids, c.after);
    EXPECT_EQ(model.facts.clears, c.clears);
    fake::ExpectAllReturned(browser, "browser");
    fake::ExpectAllReturned(frame, "frame");
    fake::ExpectAllReturned(params, "params");
    fake::ExpectAllReturned(model, "model");
    EXPECT_EQ(h->base.release(&h->base), 1);
  }
}

using DragData = fake::Answering<cef_drag_data_t, enginefake::DragFacts>;

TEST(Drag, FilesAreRefusedAndLinksGoOn) {
  for (const bool files : {true, false}) {
    SCOPED_TRACE(files);
    auto* handler = new DragHandler();
    cef_drag_handler_t* h = handler->Record();
    fake::Browser browser;
    DragData data({files});
    EXPECT_EQ(h->on_drag_enter(h, browser.Pass(), data.Pass(), DRAG_OPERATION_EVERY),
              files ? 1 : 0);
    fake::ExpectAllReturned(browser, "browser");
    fake::ExpectAllReturned(data, "drag data");
    EXPECT_EQ(h->base.release(&h->base), 1);
  }
}

using DownloadItem = fake::Answering<cef_download_item_t, enginefake::DownloadFacts>;
using ItemCallback = fake::Answering<cef_download_item_callback_t, enginefake::DownloadFacts>;

// The handing on may fail; the download is cancelled all the same.
TEST(Download, HandedOnThenCancelledAlsoWhenTheHookThrows) {
  const int strings_before = fake::UserStringsOut();
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws);
    std::vector<std::wstring> handed;
    auto* handler = new DownloadHandler([&](const std::wstring& url) {
      handed.push_back(url);
      if (throws) throw std::runtime_error("hook");
    });
    cef_download_handler_t* h = handler->Record();
    fake::Browser browser;
    DownloadItem item({L"https://example.test/a.zip"});
    // cont is left a trap: the viewer must never give the download a place.
    fake::Record<cef_before_download_callback_t> before;
    const std::wstring suggested = L"a.zip";
    const cef_string_t name = {const_cast<wchar_t*>(suggested.c_str()), suggested.size(), nullptr};
    h->on_before_download(h, browser.Pass(), item.Pass(), &name, before.Pass());
    EXPECT_EQ(handed, std::vector<std::wstring>{L"https://example.test/a.zip"});
    ItemCallback callback;
    h->on_download_updated(h, browser.Pass(), item.Pass(), callback.Pass());
    EXPECT_EQ(callback.facts.cancels, 1);
    fake::ExpectAllReturned(browser, "browser");
    fake::ExpectAllReturned(item, "download item");
    fake::ExpectAllReturned(before, "before-download callback");
    fake::ExpectAllReturned(callback, "item callback");
    EXPECT_EQ(fake::UserStringsOut(), strings_before) << "the address string is freed";
    EXPECT_EQ(h->base.release(&h->base), 1);
  }
}

// The engine may report on a download before it asks where the download
// goes, and a download cancelled then is never asked about: its address is
// handed on at the first report, once, whichever that is.
TEST(Download, HandedOnOnceAtItsFirstReport) {
  std::vector<std::wstring> handed;
  auto* handler = new DownloadHandler([&](const std::wstring& url) { handed.push_back(url); });
  cef_download_handler_t* h = handler->Record();
  fake::Browser browser;
  DownloadItem first({L"file:///C:/pub/book.zip", 7});
  DownloadItem second({L"https://example.test/b.zip", 8});
  ItemCallback callback;
  h->on_download_updated(h, browser.Pass(), first.Pass(), callback.Pass());
  EXPECT_EQ(callback.facts.cancels, 1);
  h->on_download_updated(h, browser.Pass(), first.Pass(), callback.Pass());
  fake::Record<cef_before_download_callback_t> before;
  const cef_string_t name = {const_cast<wchar_t*>(L"b.zip"), 5, nullptr};
  h->on_before_download(h, browser.Pass(), second.Pass(), &name, before.Pass());
  h->on_before_download(h, browser.Pass(), first.Pass(), &name, before.Pass());
  h->on_download_updated(h, browser.Pass(), second.Pass(), callback.Pass());
  EXPECT_EQ(handed, (std::vector<std::wstring>{L"file:///C:/pub/book.zip",
                                               L"https://example.test/b.zip"}));
  EXPECT_EQ(callback.facts.cancels, 3);
  for (const auto* item : {&first, &second}) fake::ExpectAllReturned(*item, "download item");
  fake::ExpectAllReturned(before, "before-download callback");
  fake::ExpectAllReturned(callback, "item callback");
  EXPECT_EQ(h->base.release(&h->base), 1);
}

}  // namespace
