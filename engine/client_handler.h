// The client handler: the engine's questions and news about one browser,
// answered for its view.
#pragma once

#include <memory>

#include "engine/browser_events.h"
#include "engine/cef_ref.h"
#include "engine/page_guard.h"
#include "engine/page_handlers.h"

// The client the engine gets with a browser: it answers the engine for the
// view through the page guard, and passes the page's news on to the view's
// events. It lives as long as the engine holds it; while any lives, the
// engine pump runs.
class ClientHandler : public CefObject<cef_client_t> {
 public:
  ClientHandler(std::shared_ptr<PageGuard> guard, std::shared_ptr<EventsLink> link);
  ~ClientHandler() override;

 private:
  class LifeSpanHandler;
  class DisplayHandler;
  class JsDialogHandler;
  class KeyboardHandler;
  class LoadHandler;
  class RequestHandler;
  struct Zoom;
  // The client's get_*_handler slots: a new reference to the handler that
  // Member holds.
  template <auto Member>
  static auto CEF_CALLBACK GetHandler(cef_client_t* self);
  RefPtr<LifeSpanHandler> life_span_;
  RefPtr<DisplayHandler> display_;
  RefPtr<ContextMenuHandler> context_menu_;
  RefPtr<DragHandler> drag_;
  RefPtr<DownloadHandler> download_;
  RefPtr<JsDialogHandler> js_dialog_;
  RefPtr<KeyboardHandler> keyboard_;
  RefPtr<LoadHandler> load_;
  RefPtr<RequestHandler> request_;
};
