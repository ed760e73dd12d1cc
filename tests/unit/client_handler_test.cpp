// The client handler the engine gets with a browser: its answers when the
// window's code behind it throws, the page's boxes, and which popups the
// window hears of. Nothing unwinds into the engine, and every record that
// came with a call goes back.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "base/errors.h"
#include "engine/browser_view.h"
#include "tests/unit/fake_engine.h"

namespace {

TEST(ThrowingCode, PopupIsCancelled) {
  fake::UiThread ui;
  fake::Events events;
  events.on_hand_to_shell = [](const std::wstring&) { throw Exception(L"hand to shell"); };
  auto* client = events.NewClient();
  cef_client_t* c = client->Record();
  cef_life_span_handler_t* life_span = c->get_life_span_handler(c);
  ASSERT_NE(life_span, nullptr);

  fake::Browser browser;
  fake::Frame frame;
  fake::Record<cef_client_t> offered;
  cef_client_t* client_slot = offered.Pass();
  const std::wstring target = L"http://example.test/";
  const cef_string_t url = {const_cast<wchar_t*>(target.c_str()), target.size(), nullptr};
  const cef_string_t name = {nullptr, 0, nullptr};
  cef_popup_features_t features = cef_popup_features_t();
  cef_window_info_t window_info = cef_window_info_t();
  cef_browser_settings_t settings = cef_browser_settings_t();
  int no_javascript_access = 0;
  EXPECT_EQ(life_span->on_before_popup(life_span, browser.Pass(), frame.Pass(), &url, &name,
                                       WOD_NEW_FOREGROUND_TAB, 1, &features, &window_info,
                                       &client_slot, &settings, &no_javascript_access),
            1);
  EXPECT_EQ(client_slot, offered.get()) << "the slot is left as it was";
  // Decided on the UI thread, where the window's hook throws.
  EXPECT_EQ(ui.Queued(), 1u);
  ui.Run();
  fake::ExpectAllReturned(browser, "browser");
  fake::ExpectAllReturned(frame, "frame");
  fake::ExpectAllReturned(offered, "offered client");

  life_span->base.release(&life_span->base);
  EXPECT_EQ(c->base.release(&c->base), 1);
}

TEST(ThrowingCode, PageTitleAndFullScreen) {
  fake::Events events;
  events.on_title = [](const std::wstring&) { throw Exception(L"on_title"); };
  events.on_fullscreen = [](bool) { throw std::bad_alloc(); };
  auto* client = events.NewClient();
  cef_client_t* c = client->Record();
  cef_display_handler_t* handler = c->get_display_handler(c);
  ASSERT_NE(handler, nullptr);
  fake::Browser titled, entered;
  const std::wstring text = L"A title";
  const cef_string_t title = {const_cast<wchar_t*>(text.c_str()), text.size(), nullptr};
  handler->on_title_change(handler, titled.Pass(), &title);
  handler->on_fullscreen_mode_change(handler, entered.Pass(), 1);
  fake::ExpectAllReturned(titled, "browser of the title");
  fake::ExpectAllReturned(entered, "browser of the full screen");
  handler->base.release(&handler->base);
  EXPECT_EQ(c->base.release(&c->base), 1);
}

// Each of the navigation notifications, the window's hook throwing: the
// navigation and the link are cancelled, the other two are notes, and every
// record that came with a call goes back.
TEST(ThrowingCode, NavigationIsCancelled) {
  fake::Engine engine;
  fake::UiThread ui;
  fake::Events events;
  events.on_hand_to_shell = [](const std::wstring&) { throw std::bad_alloc(); };
  events.on_page_loaded = [] { throw Exception(L"loaded"); };
  events.on_renderer_gone = [] { throw Exception(L"renderer"); };
  auto* client = events.NewClient();
  cef_client_t* c = client->Record();
  cef_request_handler_t* requests = c->get_request_handler(c);
  cef_load_handler_t* loads = c->get_load_handler(c);
  ASSERT_NE(requests, nullptr);
  ASSERT_NE(loads, nullptr);

  fake::Frame frame(L"file:///C:/pub/flipbook.html");
  fake::Browser browser(&frame);
  // The reader's click, so that the navigation goes to the shell.
  events.guard->NoteReaderInput(browser.get());
  fake::Request request(L"http://example.test/");
  EXPECT_EQ(requests->on_before_browse(requests, browser.Pass(), frame.Pass(), request.Pass(), 0),
            1);
  const std::wstring target = L"http://example.test/tab";
  const cef_string_t url = {const_cast<wchar_t*>(target.c_str()), target.size(), nullptr};
  EXPECT_EQ(requests->on_open_urlfrom_tab(requests, browser.Pass(), frame.Pass(), &url,
                                          WOD_NEW_BACKGROUND_TAB, 1),
            1);
  loads->on_load_start(loads, browser.Pass(), frame.Pass());
  loads->on_load_end(loads, browser.Pass(), frame.Pass(), 200);
  requests->on_render_process_terminated(requests, browser.Pass(), TS_PROCESS_CRASHED);
  ui.Run();
  fake::ExpectAllReturned(browser, "browser");
  fake::ExpectAllReturned(frame, "frame");
  fake::ExpectAllReturned(request, "request");

  requests->base.release(&requests->base);
  loads->base.release(&loads->base);
  EXPECT_EQ(c->base.release(&c->base), 1);
}

// The box that asks whether to leave a page: answered "leave" for a page
// the book would not keep, left to the engine for the publication's own;
// every record goes back.
TEST(JsDialog, AForeignPageIsLeftWithoutAsking) {
  fake::Engine engine;
  fake::Events events;
  auto* client = events.NewClient();
  cef_client_t* c = client->Record();
  cef_jsdialog_handler_t* dialogs = c->get_jsdialog_handler(c);
  ASSERT_NE(dialogs, nullptr);
  const struct {
    const wchar_t* shown;
    int answered;
  } cases[] = {{L"file:///C:/pub/flipbook.html", 0}, {L"file:///C:/pub/second.htm#p=2", 0},
               {L"data:text/html,stay", 1},           {L"about:blank", 1},
               {L"http://example.test/", 1}};
  const cef_string_t text = {const_cast<wchar_t*>(L"stay"), 4, nullptr};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.shown);
    fake::Frame main(k.shown);
    fake::Browser browser(&main);
    fake::JsDialogCallback callback;
    EXPECT_EQ(dialogs->on_before_unload_dialog(dialogs, browser.Pass(), &text, 0,
                                                callback.Pass()),
              k.answered);
    EXPECT_EQ(callback.facts.conts, k.answered);
    if (k.answered) {
      EXPECT_EQ(callback.facts.success, 1);
    }
    fake::ExpectAllReturned(browser, "browser");
    fake::ExpectAllReturned(main, "main frame");
    fake::ExpectAllReturned(callback, "callback");
  }
  dialogs->base.release(&dialogs->base);
  EXPECT_EQ(c->base.release(&c->base), 1);
}

// A page's alert, confirm and prompt boxes: the book's are always the
// engine's to show; a web page's are answered unshown once it has shown a
// few in a short time, and nothing is left to answer by hand.
TEST(JsDialog, AWebPageThatKeepsAskingIsAnsweredUnshown) {
  fake::Events events;
  auto* client = events.NewClient();
  cef_client_t* c = client->Record();
  cef_jsdialog_handler_t* dialogs = c->get_jsdialog_handler(c);
  ASSERT_NE(dialogs, nullptr);
  const cef_string_t none = {nullptr, 0, nullptr};
  const cef_string_t text = {const_cast<wchar_t*>(L"again"), 5, nullptr};
  auto ask = [&](const std::wstring& origin) {
    const cef_string_t o = {const_cast<wchar_t*>(origin.c_str()), origin.size(), nullptr};
    fake::Browser browser;
    fake::JsDialogCallback callback;
    int suppress = 0;
    EXPECT_EQ(dialogs->on_jsdialog(dialogs, browser.Pass(), &o, &none, JSDIALOGTYPE_ALERT, &text,
                                   &none, callback.Pass(), &suppress),
              0);
    EXPECT_EQ(callback.facts.conts, 0) << "the engine answers the box";
    fake::ExpectAllReturned(browser, "browser");
    fake::ExpectAllReturned(callback, "callback");
    return suppress;
  };
  std::vector<int> web, book;
  for (int i = 0; i < 6; ++i) {
    web.push_back(ask(L"http://example.test/"));
    book.push_back(ask(L"file:///"));
  }
  EXPECT_EQ(web, (std::vector<int>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(book, (std::vector<int>{0, 0, 0, 0, 0, 0}));
  dialogs->base.release(&dialogs->base);
  EXPECT_EQ(c->base.release(&c->base), 1);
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
