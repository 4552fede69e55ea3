// The snoop viewer: its instance record, resource and control ids, the
// messages between its reader thread and its main window, and the main
// window's application procedure.
#pragma once

#include "changefo.h"
#include "openwin.h"
#include "pm/pm.h"

// Resources of the main window (menu, accelerator table, icon) and its frame id.
inline constexpr USHORT ID_MAIN = 100;

// Menu commands.
inline constexpr USHORT IDM_HELP = 101;
inline constexpr USHORT IDM_ABOUT = 102;
inline constexpr USHORT IDM_EXITMENU = 103;
inline constexpr USHORT IDM_EXIT = 104;
inline constexpr USHORT IDM_RESUME = 105;
inline constexpr USHORT IDM_OPTIONS = 106;
inline constexpr USHORT IDM_FONT = 107;
inline constexpr USHORT IDM_SAVE = 108;
inline constexpr USHORT IDM_ERASE = 109;
inline constexpr USHORT IDM_PIPENAME = 110;
inline constexpr USHORT IDM_LOGSIZE = 111;
inline constexpr USHORT IDM_EDIT = 112;
inline constexpr USHORT IDM_COPY = 113;
inline constexpr USHORT IDM_FIND = 114;

// Children of the client.
inline constexpr USHORT DID_LIST = 768;
inline constexpr USHORT DID_STATUS = 769;

// From the reader thread (to the frame, which hands them to the client); the
// font dialog's UM_FONTCHANGED comes with the framework (changefo.h).
inline constexpr USHORT UM_LINE = WM_USER + 1;      // mp1: the line's text
inline constexpr USHORT UM_FATAL = WM_USER + 2;     // mp1: the text, mp2 low word: the error code
inline constexpr USHORT UM_STATUS = WM_USER + 3;    // mp1: the status text

// Local id of the history list's logical font.
inline constexpr LONG MY_LISTFONT_ID = 102;

inline constexpr const char* kDefaultPipe = "\\pipe\\velsnoop";
inline constexpr USHORT kDefaultHistory = 100;
inline constexpr USHORT kMaxHistory = 1000;
inline constexpr std::size_t kPipeNameSize = 256;

// The snoop instance: one per program, zero-filled at start.
struct SNOOP {
    char szPipe[kPipeNameSize];     // name of the snoop pipe
    ULONG semPost;                  // RAM semaphore of the reader's hand-off buffers
    HWND hwndList;                  // the history list
    HWND hwndStatus;                // the status line
    FATTRS* pfatList;               // the history list's font, once made
    HSEM hsemShare;                 // guards the shared viewer slot table
    void* pShare;                   // the shared viewer slot table, null when not reached
    USHORT usSlot;                  // this viewer's slot 1 to 16, 0 without one
    USHORT usHistory;               // history lines kept, at most kMaxHistory
    USHORT fPipeArg;                // the pipe name came from the command line
    char szStatus[512];             // the status text the reader last handed over
    ULONG cNewLines;                // lines that arrived while the view was scrolled back
    USHORT fReadBack;               // the view stays where the user scrolled it
};

extern SNOOP sn;

// The main window's description (application procedure SnoopProc, user
// data &sn).
extern const WINDESC kMainWindow;

MRESULT SnoopProc(APPWIN* win, HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// Menu, accelerator table and icon of ID_MAIN; before the window is opened.
void RegisterSnoopResources();

// Sets up `sn` as the program starts: the default pipe name and history
// size, then the first argument (if any) as the pipe name.
void InitSnoop(int argc, char** argv);

// True on OS/2 1.1 (DosGetVersion: 10.10), where the list has no horizontal
// scroll bar and items measure only their height.
bool RunningOnOs2v11();
