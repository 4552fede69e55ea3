// The pipe reader thread: it connects to the snoop pipe, waits while the
// server is absent or busy, and hands the server's greeting and every line
// to the main window, one text at a time.
#pragma once

#include "openwin.h"

// Copies the pipe name, remembers the window and starts the thread: 1, or 0
// after the fatal box reported that it could not be started.
int StartReader(APPWIN* win);
