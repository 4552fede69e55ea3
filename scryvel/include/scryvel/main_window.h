// The main window of the snoop viewer: its resource and menu command ids, its
// description and its application procedure.
#pragma once

#include "framework/app_window.h"
#include "pm/pm.h"

// Resources of the main window (menu, accelerator table, icon) and its frame id.
inline constexpr USHORT ID_MAIN = 100;

// Menu commands.
inline constexpr USHORT IDM_HELP = 101;
inline constexpr USHORT IDM_ABOUT = 102;
inline constexpr USHORT IDM_EXITMENU = 103;
inline constexpr USHORT IDM_EXIT = 104;
inline constexpr USHORT IDM_RESUME = 105;
inline constexpr USHORT IDM_OPTIONS = 106;
inline constexpr USHORT IDM_FONT = 107;
inline constexpr USHORT IDM_SAVE = 108;
inline constexpr USHORT IDM_ERASE = 109;
inline constexpr USHORT IDM_PIPENAME = 110;
inline constexpr USHORT IDM_LOGSIZE = 111;
inline constexpr USHORT IDM_EDIT = 112;
inline constexpr USHORT IDM_COPY = 113;
inline constexpr USHORT IDM_FIND = 114;

// The main window's description (application procedure SnoopProc, user
// data &sn).
extern const WINDESC kMainWindow;

MRESULT SnoopProc(APPWIN* win, HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// Menu, accelerator table and icon of ID_MAIN; before the window is opened.
void RegisterSnoopResources();
