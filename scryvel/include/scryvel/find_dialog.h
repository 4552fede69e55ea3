// The Find dialog of the Edit menu: an entry field for the text, Find next
// and Cancel. Each Find next selects and shows the next line back from the
// selected one (the newest without a selection) that holds the text.
#pragma once

#include "framework/app_window.h"
#include "pm/pm.h"

inline constexpr USHORT IDD_FIND = 1072;
inline constexpr USHORT DID_FINDTEXT = 1073;

MRESULT FindDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// Runs the dialog modally, owned by the frame; the reader's lines keep
// arriving meanwhile.
void RunFindDialog(APPWIN* win);
