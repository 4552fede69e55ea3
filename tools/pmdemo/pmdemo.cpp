// pmdemo: the PM layer seen working, with nothing of the viewer. Opens one
// standard frame titled "Velmora PM Demo" with a menu bar, an accelerator
// table and a client that paints itself white with a few lines of text and
// the standard colours. File/Say hello (Ctrl-H) counts in the title; F3 or
// File/Exit ends it, and so does closing the window.
//
//   pmdemo                        on the X display named by DISPLAY
//   PM_BACKEND=headless pmdemo    without a display (nothing is shown)
#include <cstdio>

#include "pm/pm.h"

namespace {

constexpr USHORT ID_DEMO = 1;
constexpr USHORT IDM_FILE = 10;
constexpr USHORT IDM_HELLO = 11;
constexpr USHORT IDM_EXIT = 12;
constexpr USHORT IDM_HELP = 20;
constexpr USHORT IDM_ABOUT = 21;

constexpr const char* kTitle = "Velmora PM Demo";
constexpr const char* kClientClass = "PmDemoClass";
constexpr SHORT kQueueSize = 40;
constexpr USHORT kFrameCtlDataSize = 10;

const MENUITEMDEF kMenu[] = {
    {0, IDM_FILE, "~File"}, {1, IDM_HELLO, "~Say hello\tCtrl-H"}, {1, 0, nullptr}, {1, IDM_EXIT, "E~xit\tF3"},
    {0, IDM_HELP, "~Help"}, {1, IDM_ABOUT, "~About..."},
};

const ACCEL kAccels[] = {
    {AF_VIRTUALKEY, VK_F3, IDM_EXIT},
    {AF_CHAR | AF_CONTROL, 'h', IDM_HELLO},
};

// What the client shows: the times hello was said, its size, and the height
// of a line of its font.
struct Demo {
    HWND frame = NULLHANDLE;
    int hellos = 0;
    SHORT cx = 0;
    SHORT cy = 0;
    LONG line = 0;
    LONG average_width = 0;
};
Demo g_demo;

// The system font's line height and average character width.
void measure_font(HWND hwnd) {
    FONTMETRICS fm{};
    HPS hps = WinGetPS(hwnd);
    if (GpiQueryFontMetrics(hps, static_cast<LONG>(sizeof fm), &fm)) {
        g_demo.line = fm.lMaxBaselineExt;
        g_demo.average_width = fm.lAveCharWidth;
    }
    WinReleasePS(hps);
}

LONG fits(LONG extent, LONG cell) { return cell > 0 ? extent / cell : 0; }

void paint(HWND hwnd) {
    RECTL update;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    WinFillRect(hps, &update, CLR_WHITE);

    RECTL client;
    WinQueryWindowRect(hwnd, &client);
    const LONG line = g_demo.line > 0 ? g_demo.line : 16;
    char hello[64];
    char size[96];
    std::snprintf(hello, sizeof hello, "Hello said %d times (Ctrl-H)", g_demo.hellos);
    std::snprintf(size, sizeof size, "Client %d x %d pels: %ld lines of %ld columns", g_demo.cx, g_demo.cy,
                  static_cast<long>(fits(g_demo.cy, g_demo.line)),
                  static_cast<long>(fits(g_demo.cx, g_demo.average_width)));
    const char* lines[] = {"Velmora PM layer demo", "Press F3 to exit", hello, size};
    LONG top = client.yTop - line / 2;
    for (const char* text : lines) {
        RECTL r{client.xLeft + 8, top - line, client.xRight, top};
        WinDrawText(hps, -1, text, &r, CLR_BLACK, CLR_WHITE, DT_LEFT | DT_TOP);
        top -= line;
    }
    // A row of the standard colours under the text.
    for (LONG i = 0; i < 16; ++i) {
        RECTL swatch{client.xLeft + 8 + i * 14, top - 16, client.xLeft + 20 + i * 14, top - 4};
        WinFillRect(hps, &swatch, i == 0 ? CLR_BLACK : i);
    }
    WinEndPaint(hps);
}

void command(HWND hwnd, USHORT id) {
    switch (id) {
        case IDM_EXIT: WinSendMsg(hwnd, WM_CLOSE, nullptr, nullptr); break;
        case IDM_HELLO: {
            ++g_demo.hellos;
            char title[64];
            std::snprintf(title, sizeof title, "%s - hello %d", kTitle, g_demo.hellos);
            WinSetWindowText(g_demo.frame, title);
            WinInvalidateRect(hwnd, nullptr, FALSE);
            break;
        }
        case IDM_ABOUT: {
            char caption[256] = "";
            WinQueryWindowText(g_demo.frame, static_cast<SHORT>(sizeof caption), caption);
            WinMessageBox(HWND_DESKTOP, hwnd, "A demonstration of the Velmora Presentation Manager layer.", caption, 0,
                          MB_OK | MB_MOVEABLE);
            break;
        }
        default: break;
    }
}

MRESULT DemoProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_CREATE: measure_font(hwnd); return nullptr;
        case WM_PAINT: paint(hwnd); return nullptr;
        case WM_SIZE:
            g_demo.cx = static_cast<SHORT>(SHORT1FROMMP(mp2));
            g_demo.cy = static_cast<SHORT>(SHORT2FROMMP(mp2));
            WinInvalidateRect(hwnd, nullptr, FALSE);
            return nullptr;
        case WM_CHAR:
            // Keys the accelerators did not take mean nothing here.
            return nullptr;
        case WM_COMMAND: command(hwnd, SHORT1FROMMP(mp1)); return nullptr;
        default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

int main() {
    WinRegisterMenuResource(NULLHANDLE, ID_DEMO, kMenu);
    WinRegisterAccelResource(NULLHANDLE, ID_DEMO, kAccels);
    const HAB hab = WinInitialize(0);
    if (hab == NULLHANDLE) return 1;  // no display: WinInitialize has said why
    const HMQ hmq = WinCreateMsgQueue(hab, kQueueSize);
    WinRegisterClass(hab, kClientClass, DemoProc, 0, 0);

    // The frame is created hidden and shown once its client is there.
    FRAMECDATA fcd;
    fcd.cb = kFrameCtlDataSize;
    fcd.flCreateFlags = FCF_STANDARD;
    fcd.hmodResources = NULLHANDLE;
    fcd.idResources = ID_DEMO;
    g_demo.frame =
        WinCreateWindow(HWND_DESKTOP, WC_FRAME, kTitle, 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, ID_DEMO, &fcd, nullptr);
    const HWND client = g_demo.frame != NULLHANDLE
                            ? WinCreateWindow(g_demo.frame, kClientClass, nullptr, WS_CLIPCHILDREN, 0, 0, 0, 0,
                                              g_demo.frame, HWND_TOP, FID_CLIENT, nullptr, nullptr)
                            : NULLHANDLE;
    int status = 1;
    if (client != NULLHANDLE) {
        WinShowWindow(g_demo.frame, TRUE);
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);
        status = 0;
    }
    if (g_demo.frame != NULLHANDLE) WinDestroyWindow(g_demo.frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return status;
}
