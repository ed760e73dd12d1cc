// What the viewer asks of the engine and of its one browser, in one place
// for every program that starts the engine and makes a browser the viewer's
// way.
#pragma once

#include <windows.h>

#include <cstring>

#include "engine/cef_capi.h"

// The engine's browser window: a visible child that clips its siblings and
// children and takes part in tab order (0x56010000).
const DWORD kBrowserWindowStyle =
    WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP;

// Every browser option the engine's default does not fit; the rest of the
// record stays zero (STATE_DEFAULT, empty strings). The engine's default
// lets every script of every frame read and replace the clipboard, with
// nobody near: both are off, and a script copies on the reader's click
// only, and reads nothing of what the reader copied, as in a browser.
inline cef_browser_settings_t ViewerBrowserSettings() {
  cef_browser_settings_t s;
  std::memset(&s, 0, sizeof(s));
  s.size = sizeof(s);
  s.windowless_frame_rate = 30;
  s.javascript_access_clipboard = STATE_DISABLED;
  s.javascript_dom_paste = STATE_DISABLED;
  s.universal_access_from_file_urls = STATE_ENABLED;
  s.file_access_from_file_urls = STATE_ENABLED;
  s.local_storage = STATE_DISABLED;
  s.application_cache = STATE_DISABLED;
  s.webgl = STATE_DISABLED;
  return s;
}

// The settings record handed to cef_initialize. Zero is the engine's own
// default for every field but these; the strings stay empty, so sub-processes
// run this same executable, and engine switches on the command line keep
// working.
inline cef_settings_t ViewerEngineSettings(bool single_process) {
  cef_settings_t settings;
  std::memset(&settings, 0, sizeof(settings));
  settings.size = sizeof(cef_settings_t);
  settings.single_process = single_process ? 1 : 0;
  settings.no_sandbox = 0;
  settings.multi_threaded_message_loop = 0;
  settings.command_line_args_disabled = 0;
  settings.log_severity = LOGSEVERITY_DISABLE;
  return settings;
}
