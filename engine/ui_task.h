// Work for the engine's UI thread (the GUI thread, inside the engine's
// pump), run after whatever the engine has queued there already.
#pragma once

#include <functional>

// Posts work; false, with the work dropped, when the engine takes no more
// (it is not running, or is shutting down). The work runs inside the
// guard every engine callback runs in.
bool PostUiTask(std::function<void()> work);
