// Window classes of this executable.
#pragma once

#include <windows.h>

// Registers the window class wc (cbSize and hInstance are filled in) on its
// first use in the process; later calls for the same class name do nothing.
// Throws EOSError when the system refuses it, also for a name some other
// code has taken, and tries again on the next call.
void RegisterWindowClass(WNDCLASSEXW wc);
