// The snoop instance and its start values.
#include "scryvel/snoop_instance.h"

#include <cstring>

SNOOP sn;

void InitSnoop(int argc, char** argv) {
    std::memset(&sn, 0, sizeof sn);
    std::strcpy(sn.szPipe, kDefaultPipe);
    sn.usHistory = kDefaultHistory;
    if (argc > 1) {
        // Only the first argument counts; szPipe holds 255 characters, so a
        // longer name is cut there (it cannot name a pipe anyway).
        sn.fPipeArg = TRUE;
        std::strncpy(sn.szPipe, argv[1], sizeof sn.szPipe - 1);
        sn.szPipe[sizeof sn.szPipe - 1] = '\0';
    }
}
