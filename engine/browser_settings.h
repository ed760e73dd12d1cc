// What the viewer asks of the engine for its one browser, in one place for
// every program that makes a browser the viewer's way.
#pragma once

#include <windows.h>

#include <cstring>

#include "engine/cef_capi.h"

// The engine's browser window: a visible child that clips its siblings and
// children and takes part in tab order (0x56010000).
const DWORD kBrowserWindowStyle =
    WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP;

// Every browser option the engine's default does not fit; the rest of the
// record stays zero (STATE_DEFAULT, empty strings).
inline cef_browser_settings_t ViewerBrowserSettings() {
  cef_browser_settings_t s;
  std::memset(&s, 0, sizeof(s));
  s.size = sizeof(s);
  s.windowless_frame_rate = 30;
  s.javascript_access_clipboard = STATE_ENABLED;
  s.universal_access_from_file_urls = STATE_ENABLED;
  s.file_access_from_file_urls = STATE_ENABLED;
  s.local_storage = STATE_DISABLED;
  s.application_cache = STATE_DISABLED;
  s.webgl = STATE_DISABLED;
  return s;
}
