// The development engine's adapter. The viewer is built for the engine API of
// branch 2623; the engine runtime on these machines is of branch 2454, whose
// C API differs in what the viewer touches only here:
//  - cef_format_url_for_security_display does not exist yet;
//  - cef_browser_settings_t has one more member, `java`, after caret_browsing;
//  - cef_settings_t lacks persist_user_preferences, which 2623 puts after
//    persist_session_cookies: on x86_64 it falls into the padding before
//    user_agent, so the record reads the same to 2454 (and the viewer leaves
//    it 0 anyway).
// Every other export is forwarded unchanged to the real library (see the
// .def file, generated from the viewer's list of required exports).
#include <windows.h>

#include <cstddef>
#include <cstring>

#include "engine/cef_capi.h"

namespace {

// The 2454 record: the 2623 one with `java` after caret_browsing.
struct BrowserSettings2454 {
  size_t size;
  int windowless_frame_rate;
  cef_string_t standard_font_family;
  cef_string_t fixed_font_family;
  cef_string_t serif_font_family;
  cef_string_t sans_serif_font_family;
  cef_string_t cursive_font_family;
  cef_string_t fantasy_font_family;
  int default_font_size;
  int default_fixed_font_size;
  int minimum_font_size;
  int minimum_logical_font_size;
  cef_string_t default_encoding;
  cef_state_t remote_fonts;
  cef_state_t javascript;
  cef_state_t javascript_open_windows;
  cef_state_t javascript_close_windows;
  cef_state_t javascript_access_clipboard;
  cef_state_t javascript_dom_paste;
  cef_state_t caret_browsing;
  cef_state_t java;
  cef_state_t plugins;
  cef_state_t universal_access_from_file_urls;
  cef_state_t file_access_from_file_urls;
  cef_state_t web_security;
  cef_state_t image_loading;
  cef_state_t image_shrink_standalone_to_fit;
  cef_state_t text_area_resize;
  cef_state_t tab_to_links;
  cef_state_t local_storage;
  cef_state_t databases;
  cef_state_t application_cache;
  cef_state_t webgl;
  cef_color_t background_color;
  cef_string_t accept_language_list;
};
#if defined(_WIN64)
static_assert(sizeof(BrowserSettings2454) == 312, "2454 browser settings");
#endif

BrowserSettings2454 Translate(const cef_browser_settings_t* s) {
  BrowserSettings2454 out;
  std::memset(&out, 0, sizeof(out));
  if (s == nullptr) {
    out.size = sizeof(out);
    return out;
  }
  // Everything up to caret_browsing lies at the same offsets.
  std::memcpy(&out, s, offsetof(cef_browser_settings_t, plugins));
  out.size = sizeof(out);
  out.java = STATE_DEFAULT;
  std::memcpy(&out.plugins, &s->plugins,
              sizeof(cef_browser_settings_t) - offsetof(cef_browser_settings_t, plugins));
  return out;
}

HMODULE Real() {
  static HMODULE real = LoadLibraryW(L"libcef2454.dll");
  return real;
}

template <typename F>
F RealExport(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Real(), name)));
}

}  // namespace

extern "C" {

__declspec(dllexport) cef_string_userfree_t cef_format_url_for_security_display(
    const cef_string_t*, const cef_string_t*) {
  return nullptr;
}

__declspec(dllexport) int cef_browser_host_create_browser(
    const cef_window_info_t* window_info, cef_client_t* client,
    const cef_string_t* url, const cef_browser_settings_t* settings,
    struct _cef_request_context_t* request_context) {
  using Fn = int (*)(const cef_window_info_t*, cef_client_t*, const cef_string_t*,
                     const BrowserSettings2454*, struct _cef_request_context_t*);
  BrowserSettings2454 translated = Translate(settings);
  return RealExport<Fn>("cef_browser_host_create_browser")(
      window_info, client, url, &translated, request_context);
}

__declspec(dllexport) cef_browser_t* cef_browser_host_create_browser_sync(
    const cef_window_info_t* window_info, cef_client_t* client,
    const cef_string_t* url, const cef_browser_settings_t* settings,
    struct _cef_request_context_t* request_context) {
  using Fn = cef_browser_t* (*)(const cef_window_info_t*, cef_client_t*,
                                const cef_string_t*, const BrowserSettings2454*,
                                struct _cef_request_context_t*);
  BrowserSettings2454 translated = Translate(settings);
  return RealExport<Fn>("cef_browser_host_create_browser_sync")(
      window_info, client, url, &translated, request_context);
}

}  // extern "C"
