// The engine's work time on the GUI thread. The engine has no message-loop
// thread of its own: while at least one client handler lives, a 10 ms thread
// timer calls cef_do_message_loop_work. Being a thread timer, it is
// delivered by every message dispatch of the GUI thread, so the engine keeps
// working inside modal loops (message boxes, a window being dragged).
#pragma once

#include <windows.h>

// A client handler was created; the first one starts the timer. GUI thread.
void ClientHandlerCreated();
// A client handler was destroyed, on whatever thread released it last.
void ClientHandlerDestroyed();
// How many client handlers live.
long LiveClientHandlers();

// The timer procedure.
void CALLBACK PumpEngineWork(HWND, UINT, UINT_PTR, DWORD);
