// Until the dialogs, the font selection and the viewer slots are in: an
// information box for each of their commands, and no saved parameters.
#include "interim.h"

#include "report.h"

namespace {

void not_yet(APPWIN* win, const char* what) { InfoBox(win, "%s is not available in this version.", what); }

}  // namespace

BOOL LoadParms(APPWIN*) { return TRUE; }
void SaveParms(APPWIN* win, BOOL fQuiet) {
    if (!fQuiet) not_yet(win, "Saving the options");
}
void EraseParms(APPWIN* win) { not_yet(win, "Erasing the saved options"); }
void LeaveSlots() {}
void ChooseFont(APPWIN* win) { not_yet(win, "Changing the font"); }
void RunAboutDialog(APPWIN* win) { InfoBox(win, "Velmora Dezaz Iruve Facility\nVersion 1.00.R3"); }
BOOL RunPipeNameDialog(APPWIN* win) {
    not_yet(win, "Changing the pipe name");
    return FALSE;
}
void RunLogSizeDialog(APPWIN* win) { not_yet(win, "Changing the log size"); }
