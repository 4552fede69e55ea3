// The main window's title with the viewer slot.
#include "scryvel/title.h"

#include <cstdio>

void ShowSlotTitle(APPWIN* win, USHORT slot) {
    char title[64];
    std::snprintf(title, sizeof title, "%s #%d", kViewerTitle, slot);
    WinSetWindowText(win->hwndFrame, title);
}
