// scryvel, the sysop snoop viewer: start, run and end of the program.
#include "openwin.h"
#include "report.h"
#include "slots.h"
#include "snoop.h"

int main(int argc, char** argv) {
    InitSnoop(argc, argv);
    RegisterSnoopResources();
    APPWIN* win = InitApp("Dezaz Iruve", &kMainWindow);
    if (win != nullptr) {
        RunApp(win);
        // The reader thread runs no more, wherever it is, before the windows go.
        DosEnterCritSec();
        TermApp(win);
    }
    LeaveSlots(&sn);
    if (sn.pfatList != nullptr) SafeFree(sn.pfatList);
    DosExit(EXIT_PROCESS, 0);
}
