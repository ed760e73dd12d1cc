// What the engine hands to the viewer's page handlers: the keys the page
// left, the context menu, drags and downloads; which keys the viewer
// takes, what stays of a menu, which drags are refused, and that every
// download is cancelled, each record going back once.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/page_handlers.h"
#include "policy/find.h"
#include "policy/zoom.h"
#include "tests/unit/fake_engine.h"

namespace {

cef_key_event_t Key(cef_key_event_type_t type, int vk, uint32_t modifiers, int system = 0) {
  cef_key_event_t e = cef_key_event_t();
  e.type = type;
  e.windows_key_code = vk;
  e.modifiers = modifiers;
  e.is_system_key = system;
  return e;
}

// The page's keys the viewer takes once the page has left them: the zoom
// (Ctrl with plus, minus or 0) and the search (Ctrl+F, F3, Shift+F3).
TEST(PageKeys, ZoomAndFind) {
  const uint32_t ctrl = EVENTFLAG_CONTROL_DOWN;
  const uint32_t shift = EVENTFLAG_SHIFT_DOWN;
  const uint32_t alt = EVENTFLAG_ALT_DOWN;
  const ZoomKey none = ZoomKey::kNone;
  const FindKey no_find = FindKey::kNone;
  const struct {
    cef_key_event_t event;
    ZoomKey zoom;
    FindKey find;
  } cases[] = {
      {Key(KEYEVENT_RAWKEYDOWN, VK_OEM_PLUS, ctrl), ZoomKey::kIn, no_find},          // Ctrl+=
      {Key(KEYEVENT_RAWKEYDOWN, VK_OEM_PLUS, ctrl | shift), ZoomKey::kIn, no_find},  // Ctrl+plus
      {Key(KEYEVENT_KEYDOWN, VK_ADD, ctrl | EVENTFLAG_IS_KEY_PAD), ZoomKey::kIn, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_OEM_MINUS, ctrl), ZoomKey::kOut, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_SUBTRACT, ctrl), ZoomKey::kOut, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, '0', ctrl), ZoomKey::kReset, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_NUMPAD0, ctrl), ZoomKey::kReset, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, 'F', ctrl), none, FindKey::kOpen},
      {Key(KEYEVENT_RAWKEYDOWN, 'F', ctrl | shift), none, FindKey::kOpen},
      {Key(KEYEVENT_RAWKEYDOWN, VK_F3, 0), none, FindKey::kNext},
      {Key(KEYEVENT_RAWKEYDOWN, VK_F3, shift), none, FindKey::kPrevious},
      // Without Ctrl, with AltGr (Ctrl+Alt), as key-ups or characters:
      // the keys are the page's.
      {Key(KEYEVENT_RAWKEYDOWN, VK_OEM_PLUS, 0), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_OEM_PLUS, shift), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, '0', ctrl | alt), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, 'F', ctrl | alt), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, 'F', 0), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_F3, alt, 1), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_F3, ctrl), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_OEM_MINUS, ctrl, 1), none, no_find},
      {Key(KEYEVENT_KEYUP, VK_OEM_PLUS, ctrl), none, no_find},
      {Key(KEYEVENT_KEYUP, VK_F3, 0), none, no_find},
      {Key(KEYEVENT_CHAR, '0', ctrl), none, no_find},
      {Key(KEYEVENT_CHAR, 'f', ctrl), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, '1', ctrl), none, no_find},
      {Key(KEYEVENT_RAWKEYDOWN, VK_F11, ctrl), none, no_find},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.event.type << " " << c.event.windows_key_code << " "
                                    << c.event.modifiers);
    EXPECT_EQ(ZoomKeyFor(KeyStrokeOf(c.event)), c.zoom);
    EXPECT_EQ(FindKeyFor(KeyStrokeOf(c.event)), c.find);
  }
}

const int kSep = -1;  // a separator in the tables below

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
