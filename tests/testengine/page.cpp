// Page events: what the engine tells the client's display, keyboard and
// load handlers, always on the GUI thread (the engine's UI thread), with
// new browser and frame records that the handler must release.
// Events: see the top of testcef.cpp; commands: the top of commands.cpp.
#include <windows.h>
#include <winspool.h>

#include <memory>

#include "tests/testengine/testcef.h"

namespace {

struct TitleOrder {
  std::wstring text;
};

struct KeyOrder {
  cef_key_event_t event;
  bool taken;
};

// The client's handler from one of its getters, with a reference for us,
// or null.
#define TE_HANDLER(core, getter)                                  \
  (TE_SLOT((core)->client, getter) ? (core)->client->getter((core)->client) \
                                   : nullptr)

void Released(LogLine& line, cef_browser_t* browser, cef_frame_t* frame) {
  line.Int("browser_released", InfoOf(browser)->refs == 0 ? 1 : 0);
  if (frame != nullptr) line.Int("frame_released", InfoOf(frame)->refs == 0 ? 1 : 0);
}

void DeliverTitle(BrowserCore* core, void* arg) {
  std::unique_ptr<TitleOrder> order(static_cast<TitleOrder*>(arg));
  cef_display_handler_t* handler = TE_HANDLER(core, get_display_handler);
  LogLine line("title-change");
  line.Int("browser", core->id).Str("title", order->text).Int("handler", handler ? 1 : 0);
  if (handler == nullptr) return;
  const bool present = TE_SLOT(handler, on_title_change);
  line.Int("called", present ? 1 : 0);
  if (present) {
    cef_browser_t* browser = NewBrowserRecord(core);
    cef_string_t title = View(order->text);
    handler->on_title_change(handler, browser, &title);
    Released(line, browser, nullptr);
  }
  line.Int("handler_deleted", ViewerRelease(handler));
}

struct FindOrder {
  int count, active, final_update;
};

void DeliverFindResult(BrowserCore* core, void* arg) {
  std::unique_ptr<FindOrder> order(static_cast<FindOrder*>(arg));
  cef_find_handler_t* handler = TE_HANDLER(core, get_find_handler);
  LogLine line("find-result");
  line.Int("browser", core->id)
      .Int("count", order->count)
      .Int("active", order->active)
      .Int("final", order->final_update)
      .Int("handler", handler ? 1 : 0);
  if (handler == nullptr) return;
  const bool present = TE_SLOT(handler, on_find_result);
  line.Int("called", present ? 1 : 0);
  if (present) {
    cef_browser_t* browser = NewBrowserRecord(core);
    const cef_rect_t selection = {10, 10, 40, 12};
    int identifier;
    {
      EngineLock lock;
      identifier = core->last_find;
    }
    line.Int("identifier", identifier);
    handler->on_find_result(handler, browser, identifier, order->count, &selection,
                            order->active, order->final_update);
    Released(line, browser, nullptr);
  }
  line.Int("handler_deleted", ViewerRelease(handler));
}

// The reader prints: the engine asks the system for its default printer
// first, through its own import, as the engine does.
void DeliverPrint(BrowserCore* core, void*) {
  DWORD size = 0;
  const BOOL found = GetDefaultPrinterW(nullptr, &size);
  const DWORD error = found ? 0 : GetLastError();
  Log("print").Int("browser", core->id).Int("found", found ? 1 : 0).Int("error", error);
}

void DeliverFullscreen(BrowserCore* core, void* arg) {
  const int fullscreen = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  cef_display_handler_t* handler = TE_HANDLER(core, get_display_handler);
  LogLine line("fullscreen-change");
  line.Int("browser", core->id).Int("fullscreen", fullscreen).Int("handler", handler ? 1 : 0);
  if (handler == nullptr) return;
  const bool present = TE_SLOT(handler, on_fullscreen_mode_change);
  line.Int("called", present ? 1 : 0);
  if (present) {
    cef_browser_t* browser = NewBrowserRecord(core);
    handler->on_fullscreen_mode_change(handler, browser, fullscreen);
    Released(line, browser, nullptr);
  }
  line.Int("handler_deleted", ViewerRelease(handler));
}

void DeliverKey(BrowserCore* core, void* arg) {
  std::unique_ptr<KeyOrder> order(static_cast<KeyOrder*>(arg));
  LogLine line("key-event");
  line.Int("browser", core->id)
      .Int("type", order->event.type)
      .Hex("vk", static_cast<unsigned>(order->event.windows_key_code))
      .Hex("modifiers", order->event.modifiers)
      .Int("taken", order->taken ? 1 : 0);
  // A key the page took never reaches the handler.
  if (order->taken) return;
  cef_keyboard_handler_t* handler = TE_HANDLER(core, get_keyboard_handler);
  line.Int("handler", handler ? 1 : 0);
  if (handler == nullptr) return;
  const bool present = TE_SLOT(handler, on_key_event);
  line.Int("called", present ? 1 : 0);
  if (present) {
    cef_browser_t* browser = NewBrowserRecord(core);
    const int result = handler->on_key_event(handler, browser, &order->event, nullptr);
    line.Int("result", result);
    Released(line, browser, nullptr);
  }
  line.Int("handler_deleted", ViewerRelease(handler));
}

// The newest browser's GUI thread gets the event; false without a browser.
bool Deliver(const char* event, void (*fn)(BrowserCore*, void*), void* arg) {
  BrowserCore* core = PickBrowser(nullptr);
  if (core == nullptr || !PostToBrowserThread(core, fn, arg)) {
    Log("page-event-skipped").Word("event", event);
    return false;
  }
  return true;
}

}  // namespace

void NotifyLoadEnd(BrowserCore* core, void*) {
  cef_load_handler_t* handler = TE_HANDLER(core, get_load_handler);
  LogLine line("load-end");
  line.Int("browser", core->id).Int("handler", handler ? 1 : 0);
  if (handler == nullptr) return;
  // The load began before it ended, as every load does.
  const bool starts = TE_SLOT(handler, on_load_start);
  line.Int("started", starts ? 1 : 0);
  if (starts) {
    cef_browser_t* browser = NewBrowserRecord(core);
    cef_frame_t* frame = NewFrameRecord(core);
    handler->on_load_start(handler, browser, frame);
    line.Int("start_released", InfoOf(browser)->refs == 0 && InfoOf(frame)->refs == 0 ? 1 : 0);
  }
  const bool present = TE_SLOT(handler, on_load_end);
  line.Int("called", present ? 1 : 0);
  if (present) {
    cef_browser_t* browser = NewBrowserRecord(core);
    cef_frame_t* frame = NewFrameRecord(core);
    handler->on_load_end(handler, browser, frame, 200);
    Released(line, browser, frame);
  }
  line.Int("handler_deleted", ViewerRelease(handler));
}

void SendTitle(const std::wstring& text) {
  auto* order = new TitleOrder{text};
  if (!Deliver("title", &DeliverTitle, order)) delete order;
}

void SendFindResult(int count, int active, int final_update) {
  auto* order = new FindOrder{count, active, final_update};
  if (!Deliver("find-result", &DeliverFindResult, order)) delete order;
}

void SendPrint() {
  Deliver("print", &DeliverPrint, nullptr);
}

void SendFullscreen(int fullscreen) {
  Deliver("fullscreen", &DeliverFullscreen, reinterpret_cast<void*>(static_cast<intptr_t>(fullscreen)));
}

void SendKey(const cef_key_event_t& event, bool taken) {
  auto* order = new KeyOrder{event, taken};
  if (!Deliver("key", &DeliverKey, order)) delete order;
}
