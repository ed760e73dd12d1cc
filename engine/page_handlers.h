// What the engine would do by default for a reader, answered by the viewer:
// the context menu, files dropped onto the window and downloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/cef_ref.h"
#include "policy/menu.h"
#include "policy/zoom.h"

// A key event of the engine as the viewer's keys read it.
KeyStroke KeyStrokeOf(const cef_key_event_t& event);

// Trims the engine's menu to the kept entries; with none left the model is
// cleared and no menu appears.
class ContextMenuHandler : public CefObject<cef_context_menu_handler_t> {
 public:
  ContextMenuHandler();

 private:
  static void CEF_CALLBACK OnBeforeContextMenu(cef_context_menu_handler_t* self,
                                               cef_browser_t* browser, cef_frame_t* frame,
                                               cef_context_menu_params_t* params,
                                               cef_menu_model_t* model);
};

// Refuses a drag that carries files: dropped, a file would replace the
// publication and run with the viewer's file access. Links and drags
// inside the page go on as the engine handles them.
class DragHandler : public CefObject<cef_drag_handler_t> {
 public:
  DragHandler();

 private:
  static int CEF_CALLBACK OnDragEnter(cef_drag_handler_t* self, cef_browser_t* browser,
                                      cef_drag_data_t* drag_data, cef_drag_operations_mask_t mask);
};

// Given a download's address, on the thread the engine calls from.
using DownloadHook = std::function<void(const std::wstring& url)>;

// Hands a download's address on, and cancels the download: the engine
// would otherwise write it to a temporary file, for nobody, until exit.
class DownloadHandler : public CefObject<cef_download_handler_t> {
 public:
  explicit DownloadHandler(DownloadHook on_download);

 private:
  // Hands the item's address on unless it went before: the engine may
  // report on a download before it asks where the download goes, and the
  // download cancelled there is never asked about.
  void HandOn(cef_download_item_t* item);
  static void CEF_CALLBACK OnBeforeDownload(cef_download_handler_t* self, cef_browser_t* browser,
                                            cef_download_item_t* download_item,
                                            const cef_string_t* suggested_name,
                                            cef_before_download_callback_t* callback);
  static void CEF_CALLBACK OnDownloadUpdated(cef_download_handler_t* self,
                                             cef_browser_t* browser,
                                             cef_download_item_t* download_item,
                                             cef_download_item_callback_t* callback);

  DownloadHook on_download_;
  std::mutex lock_;
  std::set<uint32_t> handed_on_;  // the downloads' numbers
};
