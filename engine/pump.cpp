#include "engine/pump.h"

#include "engine/loader.h"

namespace {

volatile LONG g_handlers = 0;
// GUI thread only.
UINT_PTR g_timer = 0;
DWORD g_timer_thread = 0;
bool g_busy = false;

void StopTimer() {
  if (g_timer != 0) {
    KillTimer(nullptr, g_timer);
    g_timer = 0;
  }
}

}  // namespace

void ClientHandlerCreated() {
  if (InterlockedCompareExchange(&g_handlers, 0, 0) == 0 && g_timer == 0) {
    g_timer = SetTimer(nullptr, 0, 10, &PumpEngineWork);
    g_timer_thread = GetCurrentThreadId();
  }
  InterlockedIncrement(&g_handlers);
}

void ClientHandlerDestroyed() {
  // The engine may drop the last reference on one of its own threads, where
  // the GUI thread's timer cannot be killed; the next tick stops it then.
  if (InterlockedDecrement(&g_handlers) == 0 &&
      GetCurrentThreadId() == g_timer_thread)
    StopTimer();
}

long LiveClientHandlers() {
  return InterlockedCompareExchange(&g_handlers, 0, 0);
}

void CALLBACK PumpEngineWork(HWND, UINT, UINT_PTR, DWORD) {
  // A tick dispatched by a loop nested inside the engine's own work.
  if (g_busy) return;
  if (LiveClientHandlers() <= 0) {
    StopTimer();
    return;
  }
  struct BusyScope {
    BusyScope() { g_busy = true; }
    ~BusyScope() { g_busy = false; }
  } busy;
  if (EngineLoaded()) Cef().do_message_loop_work();
}
