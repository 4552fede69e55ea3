// The viewer's window framework: a standard frame with a client window of a
// registered class, the client's device context and presentation space, the
// metrics of the client's font, and an application procedure that receives
// every message the framework does not consume.
#pragma once

#include "pm/pm.h"

struct APPWIN;

// The application procedure: (win, window, message, mp1, mp2) -> result.
using PFNAPPWP = MRESULT (*)(APPWIN* win, HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// One per program: the connection to PM and the message loop's buffer.
struct APP {
    HAB hab;
    QMSG qmsg;
    HMQ hmq;
};

// One per framework window; zero-filled when opened, freed at the client's
// WM_DESTROY.
struct APPWIN {
    APP* app;
    void* pUser;
    PFNAPPWP pfnClient;
    HDC hdc;
    HPS hps;
    HWND hwndFrame;
    HWND hwndClient;
    ULONG flCreate;
    SHORT cxClient;
    SHORT cyClient;
    SHORT xChar;
    SHORT yChar;
    SHORT yDesc;
    SHORT cLines;
    SHORT cCols;
    FONTMETRICS* pfm;
    USHORT fOutline;
    USHORT fsSel;
    USHORT fFontMade;
    // Scroll state (see scroll.h).
    USHORT maxrec;
    USHORT maxlen;
    USHORT vScrollMax;
    USHORT hScrollMax;
    USHORT vScrollPos;
    USHORT hScrollPos;
    HWND hwndVbar;
    HWND hwndHbar;
};

// How a framework window is opened.
struct WINDESC {
    PFNAPPWP pfnClient;   // application procedure
    ULONG flFrameStyle;   // frame window style
    ULONG flCreate;       // frame creation flags (FCF_*)
    PCSZ pszClass;        // client class, registered with AppWndProc on first use
    PCSZ pszTitle;        // initial frame text
    ULONG flClientStyle;  // client window style
    USHORT idFrame;       // frame id and resource id
    void* pUser;          // becomes pUser
};

APPWIN* InitApp(PCSZ pszTitle, const WINDESC* desc);
APPWIN* OpenAppWindow(APP* app, const WINDESC* desc);
void RunApp(APPWIN* win);
void TermApp(APPWIN* win);
MRESULT AppWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
void QueryCharMetrics(APPWIN* win);
