// The entry point. One executable plays two roles: started by the user it is
// the viewer; started by the engine, with the engine's switches on its command
// line, it is one of the engine's sub-processes, and the engine decides which.
#include <windows.h>

#include "engine/loader.h"
#include "scheme/local_scheme.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/program_folder.h"
#include "shell/single_instance.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before any library loads, in both roles: no plain-name load, the
  // engine's own included, may look in the working directory.
  SetDllDirectoryW(L"");
  // A viewer of this folder runs already: its window comes to the front
  // instead of a second one.
  if (HandOverToRunningViewer()) return 0;
  int exit_code = 0;
  try {
    SetCustomSchemeCallback(&AddLocalScheme);
    SetSingleProcess(false);
    SetViewerStartCheck(&RequirePublication);
    if (LoadEngine()) {
      RegisterLocalSchemeHandlerFactory();
      // The windows go first, with the browsers inside them; then the engine.
      GuiApplication application;
      HWND main_window = CreateMainWindow(application.window());
      application.SetMainWindow(main_window, &NoteReaderInput);
      WatchPrinting(main_window);
      ShowMainWindow(main_window);
      application.Run();
    }
  } catch (...) {
    ReportFatalException();
    exit_code = 1;
  }
  ShutdownEngine();
  return exit_code;
}
