#include "engine/page_handlers.h"

#include "engine/cef_string.h"
#include "engine/thread_check.h"

KeyStroke KeyStrokeOf(const cef_key_event_t& event) {
  KeyStroke key;
  key.down = event.type == KEYEVENT_RAWKEYDOWN || event.type == KEYEVENT_KEYDOWN;
  key.ctrl = (event.modifiers & EVENTFLAG_CONTROL_DOWN) != 0;
  key.shift = (event.modifiers & EVENTFLAG_SHIFT_DOWN) != 0;
  key.alt = (event.modifiers & EVENTFLAG_ALT_DOWN) != 0;
  key.system_key = event.is_system_key != 0;
  key.key_code = event.windows_key_code;
  return key;
}

// ------------------------------------------------------------ context menu

ContextMenuHandler::ContextMenuHandler() {
  Record()->on_before_context_menu = &OnBeforeContextMenu;
}

void CEF_CALLBACK ContextMenuHandler::OnBeforeContextMenu(cef_context_menu_handler_t*,
                                                          cef_browser_t* browser,
                                                          cef_frame_t* frame,
                                                          cef_context_menu_params_t* params,
                                                          cef_menu_model_t* model) {
  ExpectThread(TID_UI, "OnBeforeContextMenu");
  CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
  CefPtr<cef_frame_t> f = CefPtr<cef_frame_t>::Adopt(frame);
  CefPtr<cef_context_menu_params_t> p = CefPtr<cef_context_menu_params_t>::Adopt(params);
  CefPtr<cef_menu_model_t> m = CefPtr<cef_menu_model_t>::Adopt(model);
  GuardCallback([&] {
    if (!m) return;
    const int count = m->get_count(m.get());
    std::vector<MenuEntry> entries;
    for (int i = 0; i < count; ++i)
      entries.push_back({m->get_command_id_at(m.get(), i),
                         m->get_type_at(m.get(), i) == MENUITEMTYPE_SEPARATOR});
    const std::vector<size_t> kept = KeptMenuEntries(entries);
    if (kept.empty()) {
      m->clear(m.get());
      return;
    }
    // From the end, so that the indices still to come stay valid.
    size_t next_kept = kept.size();
    for (int i = count - 1; i >= 0; --i) {
      if (next_kept > 0 && kept[next_kept - 1] == static_cast<size_t>(i)) {
        --next_kept;
        continue;
      }
      m->remove_at(m.get(), i);
    }
  });
}

// -------------------------------------------------------------------- drag

DragHandler::DragHandler() { Record()->on_drag_enter = &OnDragEnter; }

int CEF_CALLBACK DragHandler::OnDragEnter(cef_drag_handler_t*, cef_browser_t* browser,
                                          cef_drag_data_t* drag_data,
                                          cef_drag_operations_mask_t) {
  ExpectThread(TID_UI, "OnDragEnter");
  CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
  CefPtr<cef_drag_data_t> data = CefPtr<cef_drag_data_t>::Adopt(drag_data);
  // A drag that cannot be judged is refused.
  return GuardCallback(1, [&] { return data && data->is_file(data.get()) ? 1 : 0; });
}

// --------------------------------------------------------------- downloads

DownloadHandler::DownloadHandler(DownloadHook on_download)
    : on_download_(std::move(on_download)) {
  Record()->on_before_download = &OnBeforeDownload;
  Record()->on_download_updated = &OnDownloadUpdated;
}

void CEF_CALLBACK DownloadHandler::OnBeforeDownload(cef_download_handler_t* self,
                                                    cef_browser_t* browser,
                                                    cef_download_item_t* download_item,
                                                    const cef_string_t*,
                                                    cef_before_download_callback_t* callback) {
  ExpectThread(TID_UI, "OnBeforeDownload");
  CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
  CefPtr<cef_download_item_t> item = CefPtr<cef_download_item_t>::Adopt(download_item);
  // Never continued: the download is given no place to go.
  CefPtr<cef_before_download_callback_t> held =
      CefPtr<cef_before_download_callback_t>::Adopt(callback);
  GuardCallback([&] { static_cast<DownloadHandler*>(From(self))->HandOn(item.get()); });
}

void DownloadHandler::HandOn(cef_download_item_t* item) {
  if (item == nullptr || !on_download_) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!handed_on_.insert(item->get_id(item)).second) return;
  }
  on_download_(TakeUserFreeString(item->get_url(item)));
}

void CEF_CALLBACK DownloadHandler::OnDownloadUpdated(cef_download_handler_t* self,
                                                     cef_browser_t* browser,
                                                     cef_download_item_t* download_item,
                                                     cef_download_item_callback_t* callback) {
  ExpectThread(TID_UI, "OnDownloadUpdated");
  CefPtr<cef_browser_t> b = CefPtr<cef_browser_t>::Adopt(browser);
  CefPtr<cef_download_item_t> item = CefPtr<cef_download_item_t>::Adopt(download_item);
  CefPtr<cef_download_item_callback_t> cb =
      CefPtr<cef_download_item_callback_t>::Adopt(callback);
  // Whether its address could be handed on or not, the download itself
  // ends here; a second cancel of one already cancelled does nothing.
  GuardCallback([&] { static_cast<DownloadHandler*>(From(self))->HandOn(item.get()); });
  GuardCallback([&] {
    if (cb) cb->cancel(cb.get());
  });
}
