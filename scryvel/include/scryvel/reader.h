// The pipe reader thread: it connects to the snoop pipe, waits while the
// server is absent or busy, and hands the server's greeting and every line
// to the main window, one text at a time.
#pragma once

#include "framework/app_window.h"
#include "pm/pm.h"

// What the reader thread posts to the frame, which hands them to the client;
// the font dialog's UM_FONTCHANGED comes with the framework (font_dialog.h).
inline constexpr USHORT UM_LINE = WM_USER + 1;    // mp1: the line's text
inline constexpr USHORT UM_FATAL = WM_USER + 2;   // mp1: the text, mp2 low word: the error code
inline constexpr USHORT UM_STATUS = WM_USER + 3;  // mp1: the status text

// Copies the pipe name, remembers the window and starts the thread: 1, or 0
// after the fatal box reported that it could not be started.
int StartReader(APPWIN* win);
