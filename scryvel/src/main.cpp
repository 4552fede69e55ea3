// scryvel, the sysop snoop viewer: start, run and end of the program.
#include <string>
#include <vector>

#include "common/program_shell.h"
#include "framework/app_window.h"
#include "framework/report.h"
#include "pm/signals.h"
#include "scryvel/main_window.h"
#include "scryvel/slots.h"
#include "scryvel/snoop_instance.h"
#include "scryvel/title.h"

namespace {

const char* const kUsage =
    "Usage: scryvel [pipe-name]\n"
    "Shows the text a BBS or mailer session sends on its snoop pipe\n"
    "(\\PIPE\\VELSNOOP when no pipe name is given), in a window of its own.\n";

// Opens the window, runs it until it closes and ends the process.
void RunViewer(int argc, char** argv) {
    InitSnoop(argc, argv);
    RegisterSnoopResources();
    // SIGTERM, SIGINT and SIGHUP end the program as Exit does: while the
    // window is being opened (the first-run dialogs) through the queue, then
    // by closing the client.
    pm::CloseOnTerminationSignals(NULLHANDLE);
    APPWIN* win = InitApp(kViewerTitle, &kMainWindow);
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

}  // namespace

int main(int argc, char** argv) {
    // An escaped exception ends the viewer as memory running out does.
    const velmora::ProgramShell shell{"scryvel", kUsage, {"scryvel", nullptr, stderr, 3}};
    return velmora::run_guarded_main(argc, argv, shell, [argc, argv](const std::vector<std::string>&) {
        RunViewer(argc, argv);
        return 0;
    });
}
