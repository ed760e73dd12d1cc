// The entry point. One executable plays two roles: started by the user it is
// the viewer; started by the engine, with the engine's switches on its command
// line, it is one of the engine's sub-processes, and the engine decides which.
#include <windows.h>

#include "engine/loader.h"
#include "scheme/ceffilescheme.h"
#include "shell/app.h"
#include "shell/last_chance.h"
#include "shell/unitreader.h"

namespace {

// Declares the viewer's own scheme; the engine asks in every process.
void RegisterCustomSchemes(cef_scheme_registrar_t* registrar) {
  AddLocalScheme(registrar);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int exit_code = 0;
  TApplication application;
  try {
    SetCustomSchemeCallback(&RegisterCustomSchemes);
    SetSingleProcess(false);
    if (LoadEngine()) {
      RegisterLocalSchemeHandlerFactory();
      application.Initialize();
      application.CreateForm(frmMain);
      application.Run();
    }
  } catch (...) {
    ShowLastChanceError();
    exit_code = 1;
  }
  // The windows go first, with the browsers inside them; then the engine.
  application.Finalize();
  ShutdownEngine();
  return exit_code;
}
