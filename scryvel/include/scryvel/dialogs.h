// The viewer's small dialogs: About, the pipe name and the history size.
// Their procedures read and write the snoop instance through win->pUser.
#pragma once

#include "framework/app_window.h"
#include "pm/pm.h"

inline constexpr USHORT IDD_ABOUT = 1024;
inline constexpr USHORT DID_ABOUTOK = 1025;
inline constexpr USHORT IDD_PIPENAME = 1040;
inline constexpr USHORT DID_PIPENAME = 1041;
inline constexpr USHORT IDD_LOGSIZE = 1056;
inline constexpr USHORT DID_LOGSIZE = 1057;

MRESULT AboutDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT PipeDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT LogSizeDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// Registers the three templates (the Run functions do it themselves).
void RegisterDialogs();

// Whether a text can name a pipe on this system: \PIPE\ and a name that
// stays in the pipe directory and fits a socket address.
BOOL IsPipeName(PCSZ name);

// Runs each dialog modally, owned by the frame. The pipe name dialog is TRUE
// when it ended with Set (szPipe then holds the entered name); Set with a
// name that cannot be a pipe is refused with a message, the dialog open.
void RunAboutDialog(APPWIN* win);
BOOL RunPipeNameDialog(APPWIN* win);
void RunLogSizeDialog(APPWIN* win);

// The history size an entry of the history size dialog gives: the decimal
// number at its start (blanks and tabs skipped, a sign allowed, 0 without
// digits), its low 16 bits as an unsigned number, at most 1000.
USHORT HistorySizeFromText(const char* text);
