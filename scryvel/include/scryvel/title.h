// The main window's title: the program's name, and the viewer slot once the
// viewer holds one.
#pragma once

#include "framework/app_window.h"
#include "pm/pm.h"

inline constexpr const char* kViewerTitle = "Dezaz Iruve";

// Titles the frame "Dezaz Iruve #<slot>".
void ShowSlotTitle(APPWIN* win, USHORT slot);
