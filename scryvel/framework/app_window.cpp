// The window framework: connecting to PM, opening the frame and client,
// the message loop, the end, and the client class's window procedure.
#include "framework/app_window.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framework/report.h"
#include "framework/scroll.h"

namespace {

// Opens a PM frame with a client window, runs the message loop and takes everything down again.
// InitApp makes the connection to PM and calls OpenAppWindow, which passes the new APPWIN as the
// create parameter to AppWndProc. WM_CREATE stores that record in the client's window words, where
// later messages find it, and it prepares the presentation space before the application procedure
// runs. Sizes, character metrics and scroll positions live in the record, so a resize and a font
// change both recompute from it. RunApp needs a window from InitApp, and TermApp comes last
// because destroying the frame frees the record.
constexpr AssertSite kFrameCreated{"src\\OPENWIN", 70, "appwin->hwndFrame"};
constexpr AssertSite kClientCreated{"src\\OPENWIN", 85, "appwin->hwndClient"};
constexpr AssertSite kMetricsRead{"src\\OPENWIN", 106,
                                  "GpiQueryFontMetrics(win->hps, (long) sizeof(FONTMETRICS), win->pfm)"};
constexpr AssertSite kCharSizeKnown{"src\\OPENWIN", 110, "win->yChar && win->xChar"};
constexpr AssertSite kPsCreated{
    "src\\OPENWIN", 135,
    "GPI_ERROR != ( win->hps = GpiCreatePS(win->app->hab, win->hdc, &sizel, PU_PELS | GPIT_MICRO | GPIA_ASSOC) )"};
constexpr AssertSite kPsDestroyed{"src\\OPENWIN", 140, "GpiDestroyPS(win->hps)"};

constexpr SHORT kQueueSize = 40;
constexpr USHORT kClientWindowWords = 4;
constexpr USHORT kFrameCtlDataSize = 10;
constexpr std::size_t kTaskTitleSize = 200;

// Whole lines and columns that fit; 0 while the character size is unknown.
SHORT fits(SHORT extent, SHORT cell) { return cell != 0 ? static_cast<SHORT>(extent / cell) : SHORT{0}; }

// The program's task title: on this platform the name it was started by.
void query_task_title(char* buffer, std::size_t size) {
    std::strncpy(buffer, program_invocation_short_name, size - 1);
    // strncpy writes no terminator when the name has size - 1 characters or more, so the last byte
    // is set by hand.
    buffer[size - 1] = '\0';
}

// A window without an application procedure gets the default processing.
MRESULT call_client(APPWIN* win, HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (win->pfnClient != nullptr) return win->pfnClient(win, hwnd, msg, mp1, mp2);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

APPWIN* InitApp(PCSZ pszTitle, const WINDESC* desc) {
    APP* app = static_cast<APP*>(std::calloc(1, sizeof(APP)));
    if (app == nullptr) return nullptr;
    app->hab = WinInitialize(0);
    if (app->hab == NULLHANDLE) {
        // Only the record exists at this point, so freeing it is the whole cleanup.
        std::free(app);
        return nullptr;
    }
    // This has to come before the windows are opened: a failed Check in OpenAppWindow reads the
    // last error through this handle.
    RememberAssertHab(app->hab);
    app->hmq = WinCreateMsgQueue(app->hab, kQueueSize);
    APPWIN* win = OpenAppWindow(app, desc);
    // Check returns when the user chooses to go on, so a window record can come back without a
    // frame.
    if (win != nullptr && win->hwndFrame != NULLHANDLE) {
        char title[kTaskTitleSize];
        query_task_title(title, sizeof title);
        // The test is case-sensitive. Started as "VIEW.EXE" the frame gets pszTitle; started as
        // "view" it keeps the title from desc.
        if (std::strstr(title, ".EXE") != nullptr) WinSetWindowText(win->hwndFrame, pszTitle);
    }
    return win;
}

APPWIN* OpenAppWindow(APP* app, const WINDESC* desc) {
    APPWIN* appwin = static_cast<APPWIN*>(SafeAlloc(sizeof(APPWIN)));
    // SafeAlloc does not clear memory. The zeros matter: a character size of 0 makes fits() return
    // 0, and fFontMade 0 says that no logical font exists yet.
    std::memset(appwin, 0, sizeof(APPWIN));
    appwin->app = app;
    appwin->pfm = static_cast<FONTMETRICS*>(SafeAlloc(sizeof(FONTMETRICS)));
    std::memset(appwin->pfm, 0, sizeof(FONTMETRICS));
    appwin->pUser = desc->pUser;
    appwin->pfnClient = desc->pfnClient;

    // A class registered before keeps its window procedure, which is the
    // client's procedure then; it is not made an application procedure (the
    // two are called differently, and the framework's own would call itself).
    CLASSINFO info;
    if (!WinQueryClassInfo(app->hab, desc->pszClass, &info))
        WinRegisterClass(app->hab, desc->pszClass, AppWndProc, 0, kClientWindowWords);

    FRAMECDATA fcd;
    fcd.cb = kFrameCtlDataSize;
    fcd.flCreateFlags = desc->flCreate;
    fcd.hmodResources = NULLHANDLE;
    fcd.idResources = desc->idFrame;
    appwin->flCreate = desc->flCreate;

    appwin->hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, desc->pszTitle, desc->flFrameStyle, 0, 0, 0, 0,
                                        NULLHANDLE, HWND_TOP, desc->idFrame, &fcd, nullptr);
    Check(appwin->hwndFrame != NULLHANDLE, kFrameCreated);
    // The scroll bars are looked up before the client is created, so the record already holds
    // their handles when WM_CREATE runs inside the next WinCreateWindow.
    appwin->hwndVbar = WinWindowFromID(appwin->hwndFrame, FID_VERTSCROLL);
    appwin->hwndHbar = WinWindowFromID(appwin->hwndFrame, FID_HORZSCROLL);

    // appwin arrives as mp1 of WM_CREATE. During this call hwndClient is still zero, so an
    // application procedure handling WM_CREATE has to use the hwnd it is given.
    appwin->hwndClient = WinCreateWindow(appwin->hwndFrame, desc->pszClass, nullptr, desc->flClientStyle, 0, 0, 0, 0,
                                         appwin->hwndFrame, HWND_TOP, FID_CLIENT, appwin, nullptr);
    Check(appwin->hwndClient != NULLHANDLE, kClientCreated);
    return appwin;
}

void RunApp(APPWIN* win) {
    APP* app = win->app;
    // The loop below takes messages for any window of the thread and ends when WinGetMsg returns
    // FALSE on WM_QUIT.
    WinShowWindow(win->hwndFrame, TRUE);
    while (WinGetMsg(app->hab, &app->qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(app->hab, &app->qmsg);
}

void TermApp(APPWIN* win) {
    if (win == nullptr) return;
    APP* app = win->app;
    // Both handles are copied out because they are still needed after the record that holds them
    // is gone.
    const HMQ hmq = app->hmq;
    const HAB hab = app->hab;
    std::free(app);
    WinDestroyWindow(win->hwndFrame);  // the client's WM_DESTROY frees win
    // Teardown runs against the order of creation: windows, then the queue, then the anchor block.
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

// Reads the font currently selected in hps, so a new font must be selected before this is called.
// With a client height of 410 and yChar 16, cLines becomes 25; the partial line is not counted.
// During WM_CREATE the client size is still 0, so both counts stay 0 until WM_SIZE.
void QueryCharMetrics(APPWIN* win) {
    Check(GpiQueryFontMetrics(win->hps, static_cast<LONG>(sizeof(FONTMETRICS)), win->pfm) != FALSE, kMetricsRead);
    win->xChar = static_cast<SHORT>(LOUSHORT(static_cast<ULONG>(win->pfm->lAveCharWidth)));
    win->yChar = static_cast<SHORT>(LOUSHORT(static_cast<ULONG>(win->pfm->lMaxBaselineExt)));
    win->yDesc = static_cast<SHORT>(LOUSHORT(static_cast<ULONG>(win->pfm->lMaxDescender)));
    Check(win->yChar != 0 && win->xChar != 0, kCharSizeKnown);
    win->cLines = fits(win->cyClient, win->yChar);
    win->cCols = fits(win->cxClient, win->xChar);
}

MRESULT AppWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE) {
        APPWIN* win = static_cast<APPWIN*>(PVOIDFROMMP(mp1));
        if (win == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
        // From here on, messages sent to the window find the record, including those the
        // application procedure causes while it handles WM_CREATE.
        WinSetWindowPtr(hwnd, 0, win);
        win->hdc = WinOpenWindowDC(hwnd);
        SIZEL sizel{0, 0};
        // A page size of 0 by 0 leaves the choice to PM, PU_PELS makes the coordinates pixels, and
        // GPIA_ASSOC ties the space to the window's device context at once.
        win->hps = GpiCreatePS(win->app->hab, win->hdc, &sizel, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        Check(win->hps != static_cast<HPS>(GPI_ERROR), kPsCreated);
        // Done before the application sees WM_CREATE, so that it can already lay out by character
        // size.
        QueryCharMetrics(win);
        MRESULT refused = call_client(win, hwnd, msg, mp1, mp2);
        if (refused != nullptr) {
            // The application refused the window: it goes without its record,
            // which stays with OpenAppWindow (that reports the missing client).
            GpiDestroyPS(win->hps);
            // The handles are cleared because the record outlives them. With the window word null
            // as well, a following WM_DESTROY cannot free the record that OpenAppWindow is about
            // to return.
            win->hps = NULLHANDLE;
            win->hdc = NULLHANDLE;
            WinSetWindowPtr(hwnd, 0, nullptr);
        }
        return refused;
    }

    APPWIN* win = static_cast<APPWIN*>(WinQueryWindowPtr(hwnd, 0));
    // The word is null before WM_CREATE has stored the record, after a refused creation and after
    // WM_DESTROY.
    if (win == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);

    switch (msg) {
        case WM_DESTROY: {
            // The presentation space goes first, so an application procedure can still read its
            // record in WM_DESTROY but must not draw through win->hps.
            Check(GpiDestroyPS(win->hps) != FALSE, kPsDestroyed);
            call_client(win, hwnd, msg, mp1, mp2);
            SafeFree(win->pfm);
            std::memset(win, 0, sizeof(APPWIN));
            SafeFree(win);
            WinSetWindowPtr(hwnd, 0, nullptr);
            return nullptr;
        }
        case WM_SIZE:
            // mp2 carries the new width in its low half and the height in its high half. The order
            // matters: sizes, then line and column counts, then the scroll bars, and the
            // application last, so that it sees a record that is already up to date.
            win->cxClient = static_cast<SHORT>(SHORT1FROMMP(mp2));
            win->cyClient = static_cast<SHORT>(SHORT2FROMMP(mp2));
            win->cLines = fits(win->cyClient, win->yChar);
            win->cCols = fits(win->cxClient, win->xChar);
            SetVScroll(win, win->vScrollPos, win->maxrec);
            SetHScroll(win, win->hScrollPos, win->maxlen);
            return win->pfnClient != nullptr ? win->pfnClient(win, hwnd, msg, mp1, mp2) : nullptr;
        case WM_CHAR:
            // The scroll keys go to the frame's scroll bars; the framework
            // consumes every other key.
            switch (SHORT2FROMMP(mp2)) {
                case VK_PAGEUP:
                case VK_PAGEDOWN:
                case VK_UP:
                case VK_DOWN: return WinSendMsg(WinWindowFromID(win->hwndFrame, FID_VERTSCROLL), msg, mp1, mp2);
                case VK_LEFT:
                case VK_RIGHT: return WinSendMsg(WinWindowFromID(win->hwndFrame, FID_HORZSCROLL), msg, mp1, mp2);
                default: return nullptr;
            }
        default: return call_client(win, hwnd, msg, mp1, mp2);
    }
}
