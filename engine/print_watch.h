// Printing with no printer. Whenever the reader prints (the page's
// window.print(), Print in the menu) the engine first asks the system for
// its default printer; with no printer at all it then shows nothing and
// says nothing. The engine tells no handler of a print, so the viewer
// watches that question: the engine library's import of
// GetDefaultPrinterW is pointed at a function of ours, which asks the
// system as the engine would, answers the engine the same, and tells an
// observer when there is no printer to print on.
#pragma once

#include <windows.h>

#include <string>

// Told on the thread the engine prints from; may not block.
using NoPrinterObserver = void (*)();

// Whether the system knows a printer, local or on the network.
bool PrinterInstalled();

// Points the imports of GetDefaultPrinterW in the modules loaded from
// folder (the engine's libraries) at the watch; observer hears of each
// print asked for when no printer is installed. Returns how many imports
// it pointed there. Call once the engine is loaded.
int WatchPrintRequests(const std::wstring& folder, NoPrinterObserver observer);
