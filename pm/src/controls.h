// Internals shared by the dialog manager and its controls.
#pragma once

#include "core.h"
#include "pm/pmdlg.h"

namespace pm::core {

MRESULT button_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT entryfield_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
// Registers the button and entry field classes (at WinInitialize).
void register_dialog_classes(Core& c);

bool is_class(const Window* w, PCSZ name);
bool is_push_button(const Window* w);
// Presses a button as a click would: a push button posts WM_COMMAND to its
// owner, a check box reports BN_CLICKED.
void press_button(Window* w);

// A rectangle's outline, `width` pels wide, inside the rectangle.
void draw_outline(HPS hps, const RECTL& r, LONG colour, int width = 1);

}  // namespace pm::core
