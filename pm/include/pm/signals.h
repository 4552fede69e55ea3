// Termination signals as a desktop program takes them: SIGTERM (logout, kill,
// systemd), SIGINT and SIGHUP close the program's window as its own Exit
// command would, so the program ends through its message loop and cleans up.
#pragma once

#include "pm/os2def.h"

namespace pm {

// From now on the three signals post WM_CLOSE to `hwnd`, or WM_QUIT to the
// message queue while `hwnd` is NULLHANDLE (before the window exists, or
// after it is gone). A signal that comes before the queue exists is posted
// once it does. May be called again to change the window.
void CloseOnTerminationSignals(HWND hwnd);

}  // namespace pm
