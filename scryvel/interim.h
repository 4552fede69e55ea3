// The parts of the viewer that come with the dialogs, the font selection and
// the viewer slots. Until then each command shows a short information box, and
// the saved parameters and slots do nothing: the viewer runs as one without a
// slot. Each is one call of the main window; the real ones replace these.
#pragma once

#include "openwin.h"

// Slots and saved parameters: LoadParms TRUE goes on, FALSE ends the program.
BOOL LoadParms(APPWIN* win);
void SaveParms(APPWIN* win, BOOL fQuiet);
void EraseParms(APPWIN* win);
void LeaveSlots();

// The font dialog.
void ChooseFont(APPWIN* win);

// The About, pipe name and history size dialogs; the pipe name dialog is
// TRUE when it ended with Set.
void RunAboutDialog(APPWIN* win);
BOOL RunPipeNameDialog(APPWIN* win);
void RunLogSizeDialog(APPWIN* win);
