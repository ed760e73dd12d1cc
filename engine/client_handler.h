// The client handler: the engine's questions and news about one browser,
// answered for its view.
#pragma once

#include <atomic>
#include <memory>

#include "engine/browser_events.h"
#include "engine/cef_ref.h"
#include "engine/page_guard.h"
#include "engine/page_handlers.h"
#include "policy/zoom.h"

// The reader's zoom step, shared by the keys that change it (in the page and
// in the find bar) and the loads that must be given it again: the engine
// keeps a level per host, and file addresses have none.
struct ZoomState {
  std::atomic<int> step{kNormalZoom};
};

// The search under way: the engine tells the results of each search by its
// number, and those of a search the reader has typed past are old news.
struct FindState {
  std::atomic<int> current{0};
};

// Moves the reader's zoom by a zoom key and gives the browser its level.
void ApplyZoomKey(cef_browser_t* browser, ZoomState& zoom, ZoomKey key);

// The client the engine gets with a browser: it answers the engine for the
// view through the page guard, and passes the page's news on to the view's
// events. It lives as long as the engine holds it; while any lives, the
// engine pump runs.
class ClientHandler : public CefObject<cef_client_t> {
 public:
  ClientHandler(std::shared_ptr<PageGuard> guard, std::shared_ptr<EventsLink> link,
                std::shared_ptr<ZoomState> zoom, std::shared_ptr<FindState> find);
  ~ClientHandler() override;

 private:
  class LifeSpanHandler;
  class DisplayHandler;
  class FindHandler;
  class JsDialogHandler;
  class KeyboardHandler;
  class LoadHandler;
  class RequestHandler;
  // The client's get_*_handler slots: a new reference to the handler that
  // Member holds.
  template <auto Member>
  static auto CEF_CALLBACK GetHandler(cef_client_t* self);
  RefPtr<LifeSpanHandler> life_span_;
  RefPtr<DisplayHandler> display_;
  RefPtr<ContextMenuHandler> context_menu_;
  RefPtr<DragHandler> drag_;
  RefPtr<DownloadHandler> download_;
  RefPtr<FindHandler> find_;
  RefPtr<JsDialogHandler> js_dialog_;
  RefPtr<KeyboardHandler> keyboard_;
  RefPtr<LoadHandler> load_;
  RefPtr<RequestHandler> request_;
};
