// The snoop instance: the viewer's state shared by its modules (pipe name,
// history children and size, slot, status), its limits and defaults, and the
// ids of the client's children.
#pragma once

#include <cstddef>

#include "pm/pm.h"

// Children of the client.
inline constexpr USHORT DID_LIST = 768;
inline constexpr USHORT DID_STATUS = 769;

// Local id of the history list's logical font.
inline constexpr LONG MY_LISTFONT_ID = 102;

inline constexpr const char* kDefaultPipe = "\\pipe\\velsnoop";
inline constexpr USHORT kDefaultHistory = 100;
inline constexpr USHORT kMaxHistory = 1000;
inline constexpr std::size_t kPipeNameSize = 256;

// The snoop instance: one per program, zero-filled at start.
struct SNOOP {
    char szPipe[kPipeNameSize];  // name of the snoop pipe
    ULONG semPost;               // RAM semaphore of the reader's hand-off buffers
    HWND hwndList;               // the history list
    HWND hwndStatus;             // the status line
    FATTRS* pfatList;            // the history list's font, once made
    HSEM hsemShare;              // guards the shared viewer slot table
    void* pShare;                // the shared viewer slot table, null when not reached
    USHORT usSlot;               // this viewer's slot 1 to 16, 0 without one
    USHORT usHistory;            // history lines kept, at most kMaxHistory
    USHORT fPipeArg;             // the pipe name came from the command line
    char szStatus[512];          // the status text the reader last handed over
    ULONG cNewLines;             // lines that arrived while the view was scrolled back
    USHORT fReadBack;            // the view stays where the user scrolled it
};

extern SNOOP sn;

// Sets up `sn` as the program starts: the default pipe name and history
// size, then the first argument (if any) as the pipe name.
void InitSnoop(int argc, char** argv);
