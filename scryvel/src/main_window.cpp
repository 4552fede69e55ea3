// The main window of the snoop viewer: the window's description and
// resources, its children (history list and status line) and their layout,
// the menu commands and the reader thread's messages.
#include "scryvel/main_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "framework/font_dialog.h"
#include "framework/report.h"
#include "scryvel/dialogs.h"
#include "scryvel/find_dialog.h"
#include "scryvel/history.h"
#include "scryvel/icon.h"
#include "scryvel/reader.h"
#include "scryvel/saved_parms.h"
#include "scryvel/snoop_instance.h"
#include "scryvel/title.h"

// InitApp opens the window from this description; &sn becomes the user data that snoop_of gets
// back from the window record.
const WINDESC kMainWindow = {
    SnoopProc, 0, FCF_STANDARD, "ScryvelClass", "", WS_CLIPCHILDREN, ID_MAIN, &sn,
};

namespace {

constexpr AssertSite kListCreated{"scryvel", 99, "sn->hwndList != NULL"};
constexpr AssertSite kStatusCreated{
    "scryvel", 113,
    "sn->hwndStatus = WinCreateWindow(hwnd, WC_STATIC, \"Initializing\", WS_VISIBLE | SS_TEXT | DT_CENTER | "
    "DT_VCENTER, 0, 0, 0, 0, hwnd, HWND_TOP, DID_STATUS, NULL, NULL)"};

// StartReader copies the pipe name into the reader thread's own buffer once, so a name chosen
// later does not reach the running thread.
constexpr const char* kRestartNotice =
    "The new pipe name can not be used right away; you must restart the program first.";

// The first number is the level: 0 for a top item, 1 for an entry below it. The key named after \t
// is only text; the key itself works through kAccels, so change both together.
const MENUITEMDEF kMenu[] = {
    {0, IDM_OPTIONS, "~Options"},
    {1, IDM_FONT, "Change ~Font...\tAlt-F"},
    {1, IDM_PIPENAME, "~Pipe Name..."},
    {1, IDM_LOGSIZE, "~Log size..."},
    {1, IDM_SAVE, "~Save Options"},
    {1, IDM_ERASE, "Erase Options"},
    {0, IDM_EDIT, "~Edit"},
    {1, IDM_COPY, "~Copy\tCtrl+C"},
    {1, IDM_FIND, "~Find...\tCtrl+F"},
    {0, IDM_EXITMENU, "E~xit"},
    {1, IDM_EXIT, "E~xit\tF3"},
    {1, IDM_RESUME, "Resume"},
    {0, IDM_HELP, "~Help"},
    {1, IDM_ABOUT, "A~bout Snoop..."},
};

const ACCEL kAccels[] = {
    {AF_VIRTUALKEY, VK_F3, IDM_EXIT},      {AF_CHAR | AF_ALT, 'f', IDM_FONT},     {AF_CHAR | AF_ALT, 'F', IDM_FONT},
    {AF_CHAR | AF_CONTROL, 'c', IDM_COPY}, {AF_CHAR | AF_CONTROL, 'f', IDM_FIND},
};

SNOOP* snoop_of(APPWIN* win) { return static_cast<SNOOP*>(win->pUser); }

// The font attributes come first because measuring and drawing the list's items depend on them.
// Both children start with no size; LayoutChildren gives them theirs on WM_SIZE.
void CreateChildren(APPWIN* win, HWND hwnd) {
    SNOOP* psn = snoop_of(win);
    BuildListFont(win);
    // LS_OWNERDRAW brings the measure and draw messages to SnoopProc, LS_EXTENDEDSEL lets several
    // lines be selected for copying, and LS_HORZSCROLL uses the widths that MeasureHistoryItem
    // returns.
    const ULONG list_style =
        WS_VISIBLE | WS_CLIPSIBLINGS | LS_OWNERDRAW | LS_NOADJUSTPOS | LS_EXTENDEDSEL | LS_HORZSCROLL;
    psn->hwndList =
        WinCreateWindow(hwnd, WC_LISTBOX, "lb", list_style, 0, 0, 0, 0, hwnd, HWND_TOP, DID_LIST, nullptr, nullptr);
    Check(psn->hwndList != NULLHANDLE, kListCreated);
    psn->hwndStatus = WinCreateWindow(hwnd, WC_STATIC, "Initializing", WS_VISIBLE | SS_TEXT | DT_CENTER | DT_VCENTER, 0,
                                      0, 0, 0, hwnd, HWND_TOP, DID_STATUS, nullptr, nullptr);
    Check(psn->hwndStatus != NULLHANDLE, kStatusCreated);
    // The list gets the focus now if the frame is on top, else when the
    // frame becomes active.
    if (WinQueryWindow(HWND_DESKTOP, QW_TOP) == win->hwndFrame) WinSetFocus(HWND_DESKTOP, psn->hwndList);
    else
        WinSetWindowPtr(win->hwndFrame, QWL_HWNDFOCUSSAVE,
                        reinterpret_cast<void*>(static_cast<std::uintptr_t>(psn->hwndList)));
}

// The list fills the client above the status line, its side borders just
// outside the client; the status line is one line of its font high.
void LayoutChildren(APPWIN* win) {
    SNOOP* psn = snoop_of(win);
    const SHORT b = static_cast<SHORT>(WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER));
    FONTMETRICS fm{};
    // The height is taken from the status line's own presentation space, since its font need not
    // be the one chosen for the list.
    HPS hps = WinGetPS(psn->hwndStatus);
    GpiQueryFontMetrics(hps, static_cast<LONG>(sizeof fm), &fm);
    WinReleasePS(hps);
    const SHORT h = static_cast<SHORT>(LOUSHORT(static_cast<ULONG>(fm.lMaxBaselineExt)));
    SWP swp[2] = {};
    swp[0].hwnd = psn->hwndList;
    swp[0].fs = SWP_SIZE | SWP_MOVE;
    // With a border of 1 and a client 400 wide, the list starts at -1 and is 402 wide, so its
    // borders fall on columns -1 and 400.
    swp[0].x = static_cast<SHORT>(-b);
    // Positions count from the bottom left corner, so the status line at 0 is the lowest and the
    // list begins at its height.
    swp[0].y = h;
    swp[0].cx = static_cast<SHORT>(win->cxClient + 2 * b);
    // A client lower than the status line leaves the list no height, not a negative one.
    swp[0].cy = static_cast<SHORT>(std::max(0, win->cyClient - h));
    swp[1].hwnd = psn->hwndStatus;
    swp[1].fs = SWP_SIZE | SWP_MOVE;
    swp[1].x = 0;
    swp[1].y = 0;
    swp[1].cx = win->cxClient;
    swp[1].cy = h;
    WinSetMultWindowPos(win->app->hab, swp, 2);
}

void Command(APPWIN* win, USHORT id) {
    switch (id) {
        case IDM_ABOUT: RunAboutDialog(win); break;
        case IDM_EXIT: WinSendMsg(win->hwndClient, WM_CLOSE, nullptr, nullptr); break;
        case IDM_FONT: ChooseFont(win); break;
        case IDM_SAVE: SaveParms(win, FALSE); break;
        case IDM_ERASE: EraseParms(win); break;
        case IDM_PIPENAME:
            if (RunPipeNameDialog(win)) {
                // The user learns of the restart first; then the options are saved, as the new
                // name can serve only a later start.
                InfoBox(win, "%s", kRestartNotice);
                SaveParms(win, FALSE);
            }
            break;
        case IDM_LOGSIZE: RunLogSizeDialog(win); break;
        case IDM_COPY: CopySelectedLines(win); break;
        case IDM_FIND: RunFindDialog(win); break;
        default: break;  // Resume, the top items and anything else: nothing
    }
}

// Clears the client to white. The first paint also puts the slot in the title; the static flag
// keeps later paints from doing that again.
void Paint(APPWIN* win, HWND hwnd) {
    static bool first_paint = true;
    RECTL rcl;
    HPS hps = WinBeginPaint(hwnd, win->hps, &rcl);
    WinFillRect(hps, &rcl, CLR_WHITE);
    WinEndPaint(hps);
    if (first_paint) {
        first_paint = false;
        ShowSlotTitle(win, snoop_of(win)->usSlot);
    }
}

}  // namespace

// Must run before InitApp, as RunViewer does, so that menu, keys and icon are registered under
// ID_MAIN when the window is created.
void RegisterSnoopResources() {
    WinRegisterMenuResource(NULLHANDLE, ID_MAIN, kMenu);
    WinRegisterAccelResource(NULLHANDLE, ID_MAIN, kAccels);
    WinRegisterIconResource(NULLHANDLE, ID_MAIN, &SnoopIcon());
}

MRESULT SnoopProc(APPWIN* win, HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    SNOOP* psn = snoop_of(win);
    switch (msg) {
        case WM_CREATE:
            CreateChildren(win, hwnd);
            // The reader starts last, because its texts need the list and the status line, and
            // StartReader copies the pipe name from the instance. If loading fails, no reader
            // starts, and the posted WM_QUIT ends the message loop after the creation has
            // returned.
            if (LoadParms(win)) StartReader(win);
            else WinPostMsg(win->hwndFrame, WM_QUIT, nullptr, nullptr);
            return nullptr;
        case WM_SIZE:
            // A size message that comes before the children exist has nothing to lay out.
            if (psn->hwndList != NULLHANDLE) LayoutChildren(win);
            return nullptr;
        case WM_COMMAND: Command(win, SHORT1FROMMP(mp1)); return nullptr;
        case WM_PAINT: Paint(win, hwnd); return nullptr;
        case WM_DRAWITEM:
            if (SHORT1FROMMP(mp1) == DID_LIST && psn->pfatList != nullptr)
                return DrawHistoryItem(win, static_cast<OWNERITEM*>(PVOIDFROMMP(mp2)));
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        case WM_MEASUREITEM: return MeasureHistoryItem(win, static_cast<SHORT>(SHORT1FROMMP(mp2)));
        case WM_CONTROL:
            // Scrolling may bring the newest line back into view, which ends the count of new
            // lines in the status line.
            if (SHORT1FROMMP(mp1) == DID_LIST && SHORT2FROMMP(mp1) == LN_SCROLL) HistoryScrolled(psn);
            return nullptr;
        case WM_SAVEAPPLICATION: SaveParms(win, TRUE); return nullptr;
        case UM_LINE:
            // The text lies in the reader's static buffer. Clearing semPost hands the buffer back,
            // so it must come after the last use of the text; without it the reader would wait
            // forever in Hand.
            AddHistoryLine(psn, static_cast<const char*>(PVOIDFROMMP(mp1)));
            DosSemClear(&psn->semPost);
            return nullptr;
        case UM_FATAL:
            // The code is padded to four digits, so 5 shows as SYS0005. No semaphore is cleared
            // here: PostFatal does not take it, and its thread ends after posting.
            FatalBox(win, "SYS%04d: %s", SHORT1FROMMP(mp2), static_cast<const char*>(PVOIDFROMMP(mp1)));
            return nullptr;
        case UM_STATUS:
            // The status is copied, not pointed to, because ShowStatus builds from it again
            // whenever the count of new lines changes, long after the reader has reused its
            // buffer. A longer text is cut to fit.
            std::snprintf(psn->szStatus, sizeof psn->szStatus, "%s", static_cast<const char*>(PVOIDFROMMP(mp1)));
            ShowStatus(psn);
            DosSemClear(&psn->semPost);
            return nullptr;
        case UM_FONTCHANGED: BuildListFont(win); return nullptr;
        default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}
