// The saved parameters of a viewer slot: loading them at start (with the
// first-run path), saving and erasing them.
#pragma once

#include "framework/app_window.h"

// Joins the slot table, titles the window with the slot, and applies the
// slot's saved record; without one, asks for the pipe name and saves.
// FALSE when that first-run dialog was cancelled (the program then ends).
BOOL LoadParms(APPWIN* win);
// A saved frame position as it is used: the size and place the frame will
// have (the record's, or the frame's own where the record sets none) moved
// fully onto the screen (a frame larger than the screen shrunk to it), so
// that a record written on another screen never opens the window out of
// sight. The result always moves and sizes.
void KeepOnScreen(SWP& swp, const SWP& frame);
// Writes the record of this slot; "ProfileData saved ok." unless quiet.
void SaveParms(APPWIN* win, BOOL fQuiet);
// Deletes the record of this slot after the user confirmed it.
void EraseParms(APPWIN* win);
