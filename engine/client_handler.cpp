#include "engine/client_handler.h"

#include <atomic>

#include "base/address.h"
#include "engine/cef_string.h"
#include "engine/pump.h"
#include "engine/thread_check.h"
#include "policy/title.h"
#include "policy/zoom.h"

// Cancels every popup; the guard decides whether its address goes on.
class ClientHandler::LifeSpanHandler : public CefObject<cef_life_span_handler_t> {
 public:
  explicit LifeSpanHandler(std::shared_ptr<PageGuard> guard) : guard_(std::move(guard)) {
    Record()->on_before_popup = &OnBeforePopup;
  }

 private:
  static int CEF_CALLBACK OnBeforePopup(
      cef_life_span_handler_t* self, cef_browser_t* browser, cef_frame_t* frame,
      const cef_string_t* target_url, const cef_string_t*, cef_window_open_disposition_t,
      int user_gesture, const cef_popup_features_t*, cef_window_info_t*, cef_client_t** client,
      cef_browser_settings_t*, int*) {
    ExpectThread(TID_IO, "OnBeforePopup");
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    CefPtr<cef_frame_t> f = CefPtr<cef_frame_t>::Adopt(frame);
    // The client the popup would get comes with a reference for us, like
    // every record handed to a callback; the slot itself is left as it is.
    CefPtr<cef_client_t> offered =
        CefPtr<cef_client_t>::Adopt(client != nullptr ? *client : nullptr);
    // Every popup is cancelled, one that cannot be answered too: the
    // viewer never opens a second window of its own.
    return GuardCallback(1, [&] {
      static_cast<LifeSpanHandler*>(From(self))
          ->guard_->OnPopup(f.get(), CefStringToWide(target_url), user_gesture != 0);
      return 1;
    });
  }

  std::shared_ptr<PageGuard> guard_;
};

// Passes the page's title and its own full screen on to the window.
class ClientHandler::DisplayHandler : public CefObject<cef_display_handler_t> {
 public:
  explicit DisplayHandler(std::shared_ptr<EventsLink> link) : link_(std::move(link)) {
    Record()->on_title_change = &OnTitleChange;
    Record()->on_fullscreen_mode_change = &OnFullscreenModeChange;
  }

 private:
  static void CEF_CALLBACK OnTitleChange(cef_display_handler_t* self, cef_browser_t* browser,
                                         const cef_string_t* title) {
    ExpectThread(TID_UI, "OnTitleChange");
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    GuardCallback([&] {
      // For a page without a title the engine names it after its address.
      std::wstring text = CefStringToWide(title);
      if (b) {
        CefPtr<cef_frame_t> frame = CefPtr<cef_frame_t>::Adopt(b->get_main_frame(b.get()));
        if (frame && IsAddressTitle(text, TakeUserFreeString(frame->get_url(frame.get()))))
          text.clear();
      }
      static_cast<DisplayHandler*>(From(self))->link_->Tell([&](BrowserEvents& events) {
        events.OnTitle(text);
      });
    });
  }

  static void CEF_CALLBACK OnFullscreenModeChange(cef_display_handler_t* self,
                                                  cef_browser_t* browser, int fullscreen) {
    ExpectThread(TID_UI, "OnFullscreenModeChange");
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    GuardCallback([&] {
      static_cast<DisplayHandler*>(From(self))->link_->Tell([&](BrowserEvents& events) {
        events.OnFullscreen(fullscreen != 0);
      });
    });
  }

  std::shared_ptr<EventsLink> link_;
};

namespace {

void ApplyZoom(cef_browser_t* browser, int step) {
  CefPtr<cef_browser_host_t> host = CefPtr<cef_browser_host_t>::Adopt(browser->get_host(browser));
  if (host) host->set_zoom_level(host.get(), ZoomLevel(step));
}

}  // namespace

void ApplyZoomKey(cef_browser_t* browser, ZoomState& zoom, ZoomKey key) {
  const int step = NextZoomStep(zoom.step, key);
  zoom.step = step;
  if (browser != nullptr) ApplyZoom(browser, step);
}

// Tells the window what the search under way found.
class ClientHandler::FindHandler : public CefObject<cef_find_handler_t> {
 public:
  FindHandler(std::shared_ptr<EventsLink> link, std::shared_ptr<FindState> find)
      : link_(std::move(link)), find_(std::move(find)) {
    Record()->on_find_result = &OnFindResult;
  }

 private:
  static void CEF_CALLBACK OnFindResult(cef_find_handler_t* self, cef_browser_t* browser,
                                        int identifier, int count, const cef_rect_t*,
                                        int active, int final_update) {
    ExpectThread(TID_UI, "OnFindResult");
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    GuardCallback([&] {
      auto* handler = static_cast<FindHandler*>(From(self));
      if (identifier != handler->find_->current) return;
      handler->link_->Tell([&](BrowserEvents& events) {
        events.OnFindResult(active, count, final_update != 0);
      });
    });
  }

  std::shared_ptr<EventsLink> link_;
  std::shared_ptr<FindState> find_;
};

// A page's boxes: the guard says which are shown, and answers the "leave
// this page?" box of a page the book would not keep.
class ClientHandler::JsDialogHandler : public CefObject<cef_jsdialog_handler_t> {
 public:
  explicit JsDialogHandler(std::shared_ptr<PageGuard> guard) : guard_(std::move(guard)) {
    Record()->on_jsdialog = &OnJsDialog;
    Record()->on_before_unload_dialog = &OnBeforeUnloadDialog;
  }

 private:
  static PageGuard& GuardOf(cef_jsdialog_handler_t* self) {
    return *static_cast<JsDialogHandler*>(From(self))->guard_;
  }

  // Unanswered, the engine shows its box; suppressed, the engine answers
  // it as the reader's cancel would, and the page goes on.
  static int CEF_CALLBACK OnJsDialog(cef_jsdialog_handler_t* self, cef_browser_t* browser,
                                     const cef_string_t* origin_url, const cef_string_t*,
                                     cef_jsdialog_type_t, const cef_string_t*,
                                     const cef_string_t*, cef_jsdialog_callback_t* callback,
                                     int* suppress_message) {
    ExpectThread(TID_UI, "OnJsDialog");
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    CefPtr<cef_jsdialog_callback_t> cb = CefPtr<cef_jsdialog_callback_t>::Adopt(callback);
    GuardCallback([&] {
      const bool show = GuardOf(self).ShowDialog(CefStringToWide(origin_url));
      if (suppress_message != nullptr) *suppress_message = show ? 0 : 1;
    });
    return 0;
  }

  static int CEF_CALLBACK OnBeforeUnloadDialog(cef_jsdialog_handler_t* self,
                                               cef_browser_t* browser, const cef_string_t*,
                                               int, cef_jsdialog_callback_t* callback) {
    ExpectThread(TID_UI, "OnBeforeUnloadDialog");
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    CefPtr<cef_jsdialog_callback_t> cb = CefPtr<cef_jsdialog_callback_t>::Adopt(callback);
    // Unanswered, the engine shows its box.
    return GuardCallback(0, [&] {
      if (!b || !cb || !GuardOf(self).LeaveWithoutAsking(b.get())) return 0;
      cb->cont(cb.get(), 1, nullptr);
      return 1;
    });
  }

  std::shared_ptr<PageGuard> guard_;
};

// The zoom and search keys, once the page has had them and left them: a
// publication with a zoom or a search of its own keeps its keys.
class ClientHandler::KeyboardHandler : public CefObject<cef_keyboard_handler_t> {
 public:
  KeyboardHandler(std::shared_ptr<ZoomState> zoom, std::shared_ptr<EventsLink> link)
      : zoom_(std::move(zoom)), link_(std::move(link)) {
    Record()->on_key_event = &OnKeyEvent;
  }

 private:
  static int CEF_CALLBACK OnKeyEvent(cef_keyboard_handler_t* self, cef_browser_t* browser,
                                     const cef_key_event_t* event, cef_event_handle_t) {
    ExpectThread(TID_UI, "OnKeyEvent");
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    return GuardCallback(0, [&] {
      if (event == nullptr || !b) return 0;
      auto* handler = static_cast<KeyboardHandler*>(From(self));
      const KeyStroke stroke = KeyStrokeOf(*event);
      const ZoomKey zoom = ZoomKeyFor(stroke);
      if (zoom != ZoomKey::kNone) {
        ApplyZoomKey(b.get(), *handler->zoom_, zoom);
        return 1;
      }
      const FindKey find = FindKeyFor(stroke);
      if (find == FindKey::kNone) return 0;
      handler->link_->Tell([&](BrowserEvents& events) { events.OnFindKey(find); });
      return 1;
    });
  }

  std::shared_ptr<ZoomState> zoom_;
  std::shared_ptr<EventsLink> link_;
};

// Tells the guard when the main frame begins and ends a load, and gives
// every page the main frame loads the reader's zoom.
class ClientHandler::LoadHandler : public CefObject<cef_load_handler_t> {
 public:
  LoadHandler(std::shared_ptr<ZoomState> zoom, std::shared_ptr<PageGuard> guard)
      : zoom_(std::move(zoom)), guard_(std::move(guard)) {
    Record()->on_load_start = &OnLoadStart;
    Record()->on_load_end = &OnLoadEnd;
  }

 private:
  static void CEF_CALLBACK OnLoadStart(cef_load_handler_t* self, cef_browser_t* browser,
                                       cef_frame_t* frame) {
    ExpectThread(TID_UI, "OnLoadStart");
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    CefPtr<cef_frame_t> f = CefPtr<cef_frame_t>::Adopt(frame);
    GuardCallback([&] {
      if (!b || !f || !f->is_main(f.get())) return;
      static_cast<LoadHandler*>(From(self))->guard_->OnMainFrameLoadStart(b.get(), f.get());
    });
  }

  static void CEF_CALLBACK OnLoadEnd(cef_load_handler_t* self, cef_browser_t* browser,
                                     cef_frame_t* frame, int) {
    ExpectThread(TID_UI, "OnLoadEnd");
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    CefPtr<cef_frame_t> f = CefPtr<cef_frame_t>::Adopt(frame);
    GuardCallback([&] {
      if (!b || !f || !f->is_main(f.get())) return;
      auto* handler = static_cast<LoadHandler*>(From(self));
      ApplyZoom(b.get(), handler->zoom_->step);
      handler->guard_->OnMainFrameLoadEnd(b.get(), f.get());
    });
  }

  std::shared_ptr<ZoomState> zoom_;
  std::shared_ptr<PageGuard> guard_;
};

// Asks the guard about each navigation and link opened elsewhere, and tells
// the window when the renderer is gone.
class ClientHandler::RequestHandler : public CefObject<cef_request_handler_t> {
 public:
  RequestHandler(std::shared_ptr<PageGuard> guard, std::shared_ptr<EventsLink> link)
      : guard_(std::move(guard)), link_(std::move(link)) {
    Record()->on_before_browse = &OnBeforeBrowse;
    Record()->on_open_urlfrom_tab = &OnOpenUrlFromTab;
    Record()->on_render_process_terminated = &OnRenderProcessTerminated;
  }

 private:
  static RequestHandler* Of(cef_request_handler_t* self) {
    return static_cast<RequestHandler*>(From(self));
  }

  // A navigation that cannot be judged is cancelled: the page stays.
  static int CEF_CALLBACK OnBeforeBrowse(cef_request_handler_t* self, cef_browser_t* browser,
                                         cef_frame_t* frame, cef_request_t* request,
                                         int is_redirect) {
    ExpectThread(TID_UI, "OnBeforeBrowse");
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    CefPtr<cef_frame_t> f = CefPtr<cef_frame_t>::Adopt(frame);
    CefPtr<cef_request_t> r = CefPtr<cef_request_t>::Adopt(request);
    return GuardCallback(1, [&] {
      return Of(self)->guard_->OnBeforeBrowse(f.get(), r.get(), is_redirect) ? 1 : 0;
    });
  }

  // Such a link never opens inside the viewer.
  static int CEF_CALLBACK OnOpenUrlFromTab(cef_request_handler_t* self, cef_browser_t* browser,
                                           cef_frame_t* frame, const cef_string_t* target_url,
                                           cef_window_open_disposition_t disposition,
                                           int user_gesture) {
    ExpectThread(TID_UI, "OnOpenUrlFromTab");
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    CefPtr<cef_frame_t> f = CefPtr<cef_frame_t>::Adopt(frame);
    return GuardCallback(1, [&] {
      return Of(self)->guard_->OnOpenFromTab(f.get(), CefStringToWide(target_url), disposition,
                                             user_gesture != 0)
                 ? 1
                 : 0;
    });
  }

  static void CEF_CALLBACK OnRenderProcessTerminated(cef_request_handler_t* self,
                                                     cef_browser_t* browser,
                                                     cef_termination_status_t) {
    ExpectThread(TID_UI, "OnRenderProcessTerminated");
    CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
    GuardCallback([&] {
      Of(self)->link_->Tell([](BrowserEvents& events) { events.OnRendererGone(); });
    });
  }

  std::shared_ptr<PageGuard> guard_;
  std::shared_ptr<EventsLink> link_;
};

template <auto Member>
auto CEF_CALLBACK ClientHandler::GetHandler(cef_client_t* self) {
  using Handler = decltype((std::declval<ClientHandler&>().*Member)->Pass());
  return GuardCallback(static_cast<Handler>(nullptr), [&] {
    return (static_cast<ClientHandler*>(From(self))->*Member)->Pass();
  });
}

ClientHandler::ClientHandler(std::shared_ptr<PageGuard> guard, std::shared_ptr<EventsLink> link,
                             std::shared_ptr<ZoomState> zoom, std::shared_ptr<FindState> find)
    : life_span_(RefPtr<LifeSpanHandler>::Adopt(new LifeSpanHandler(guard))),
      display_(RefPtr<DisplayHandler>::Adopt(new DisplayHandler(link))),
      context_menu_(RefPtr<ContextMenuHandler>::Adopt(new ContextMenuHandler())),
      drag_(RefPtr<DragHandler>::Adopt(new DragHandler())),
      download_(RefPtr<DownloadHandler>::Adopt(new DownloadHandler(
          [guard](const std::wstring& url) { guard->OnDownload(url); }))),
      find_(RefPtr<FindHandler>::Adopt(new FindHandler(link, std::move(find)))) {
  js_dialog_ = RefPtr<JsDialogHandler>::Adopt(new JsDialogHandler(guard));
  keyboard_ = RefPtr<KeyboardHandler>::Adopt(new KeyboardHandler(zoom, link));
  load_ = RefPtr<LoadHandler>::Adopt(new LoadHandler(zoom, guard));
  request_ = RefPtr<RequestHandler>::Adopt(new RequestHandler(std::move(guard), std::move(link)));
  Record()->get_context_menu_handler = &GetHandler<&ClientHandler::context_menu_>;
  Record()->get_display_handler = &GetHandler<&ClientHandler::display_>;
  Record()->get_download_handler = &GetHandler<&ClientHandler::download_>;
  Record()->get_drag_handler = &GetHandler<&ClientHandler::drag_>;
  Record()->get_find_handler = &GetHandler<&ClientHandler::find_>;
  Record()->get_jsdialog_handler = &GetHandler<&ClientHandler::js_dialog_>;
  Record()->get_keyboard_handler = &GetHandler<&ClientHandler::keyboard_>;
  Record()->get_life_span_handler = &GetHandler<&ClientHandler::life_span_>;
  Record()->get_load_handler = &GetHandler<&ClientHandler::load_>;
  Record()->get_request_handler = &GetHandler<&ClientHandler::request_>;
  ClientHandlerCreated();
}

ClientHandler::~ClientHandler() { ClientHandlerDestroyed(); }
