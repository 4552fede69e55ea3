// scryvel, the sysop snoop viewer: start, run and end of the program.
#include "common/help_version.h"
#include "openwin.h"
#include "pm/signals.h"
#include "report.h"
#include "slots.h"
#include "snoop.h"

namespace {

const char* const kUsage =
    "Usage: scryvel [pipe-name]\n"
    "Shows the text a BBS or mailer session sends on its snoop pipe\n"
    "(\\PIPE\\VELSNOOP when no pipe name is given), in a window of its own.\n";

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = velmora::answer_help_or_version(argc, argv, "scryvel", kUsage)) return *status;
    InitSnoop(argc, argv);
    RegisterSnoopResources();
    // SIGTERM, SIGINT and SIGHUP end the program as Exit does: while the
    // window is being opened (the first-run dialogs) through the queue, then
    // by closing the client.
    pm::CloseOnTerminationSignals(NULLHANDLE);
    APPWIN* win = InitApp("Dezaz Iruve", &kMainWindow);
    if (win != nullptr) {
        pm::CloseOnTerminationSignals(win->hwndClient);
        RunApp(win);
        pm::CloseOnTerminationSignals(NULLHANDLE);
        // The reader thread runs no more, wherever it is, before the windows go.
        DosEnterCritSec();
        TermApp(win);
    }
    LeaveSlots(&sn);
    if (sn.pfatList != nullptr) SafeFree(sn.pfatList);
    DosExit(EXIT_PROCESS, 0);
}
