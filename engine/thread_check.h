// Which of the engine's threads each callback and entry point runs on, as a
// check: the engine's UI thread is the GUI thread (its work runs inside the
// pump), its I/O thread is another. The check is cheap and silent for a
// reader; where VIEWER_THREAD_CHECK names a file (the tests set it), a
// call on the wrong thread is written there, one line each, for the test
// to fail on.
#pragma once

#include "engine/cef_capi.h"

// Notes the call named where when it does not run on thread.
void ExpectThread(cef_thread_id_t thread, const char* where);
