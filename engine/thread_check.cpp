#include "engine/thread_check.h"

#include <windows.h>

#include <cstdio>

#include "base/log_file.h"
#include "engine/loader.h"

namespace {

// The file VIEWER_THREAD_CHECK names, opened once; none without it.
HANDLE CheckFile() {
  static HANDLE file = OpenLogFileNamedBy(L"VIEWER_THREAD_CHECK");
  return file;
}

const char* ThreadName(cef_thread_id_t thread) {
  switch (thread) {
    case TID_UI:
      return "the UI thread";
    case TID_IO:
      return "the I/O thread";
    default:
      return "another of the engine's threads";
  }
}

}  // namespace

void ExpectThread(cef_thread_id_t thread, const char* where) {
  HANDLE file = CheckFile();
  if (file == INVALID_HANDLE_VALUE || Cef().currently_on == nullptr) return;
  if (Cef().currently_on(thread)) return;
  char line[256];
  const int n = std::snprintf(line, sizeof(line), "%s ran off %s (thread %lu)\n", where,
                              ThreadName(thread), GetCurrentThreadId());
  DWORD written = 0;
  if (n > 0) WriteFile(file, line, static_cast<DWORD>(n), &written, nullptr);
}
