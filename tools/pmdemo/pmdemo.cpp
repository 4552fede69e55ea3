// pmdemo: the viewer's window framework on the PM layer, seen working. Opens
// one framework window titled "Velmora PM Demo" with a menu bar, an
// accelerator table and a client that paints itself white with a few lines
// of text and the standard colours. File/Say hello (Ctrl-H) counts in the
// title; F3 or File/Exit ends it, and so does closing the window.
//
//   pmdemo                        on the X display named by DISPLAY
//   PM_BACKEND=headless pmdemo    without a display (nothing is shown)
#include <cstdio>

#include "openwin.h"
#include "pm/pm.h"
#include "report.h"

namespace {

constexpr USHORT ID_DEMO = 1;
constexpr USHORT IDM_FILE = 10;
constexpr USHORT IDM_HELLO = 11;
constexpr USHORT IDM_EXIT = 12;
constexpr USHORT IDM_HELP = 20;
constexpr USHORT IDM_ABOUT = 21;

constexpr const char* kTitle = "Velmora PM Demo";

const MENUITEMDEF kMenu[] = {
    {0, IDM_FILE, "~File"},
    {1, IDM_HELLO, "~Say hello\tCtrl-H"},
    {1, 0, nullptr},
    {1, IDM_EXIT, "E~xit\tF3"},
    {0, IDM_HELP, "~Help"},
    {1, IDM_ABOUT, "~About..."},
};

const ACCEL kAccels[] = {
    {AF_VIRTUALKEY, VK_F3, IDM_EXIT},
    {AF_CHAR | AF_CONTROL, 'h', IDM_HELLO},
};

int g_hellos = 0;

void paint(APPWIN* win, HWND hwnd) {
    RECTL update;
    HPS hps = WinBeginPaint(hwnd, win->hps, &update);
    WinFillRect(hps, &update, CLR_WHITE);

    RECTL client;
    WinQueryWindowRect(hwnd, &client);
    const LONG line = win->yChar > 0 ? win->yChar : 16;
    char hello[64];
    char size[96];
    std::snprintf(hello, sizeof hello, "Hello said %d times (Ctrl-H)", g_hellos);
    std::snprintf(size, sizeof size, "Client %d x %d pels: %d lines of %d columns", win->cxClient, win->cyClient,
                  win->cLines, win->cCols);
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

MRESULT DemoProc(APPWIN* win, HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_PAINT:
        paint(win, hwnd);
        return nullptr;
    case WM_SIZE:
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return nullptr;
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case IDM_EXIT:
            WinSendMsg(hwnd, WM_CLOSE, nullptr, nullptr);
            break;
        case IDM_HELLO: {
            ++g_hellos;
            char title[64];
            std::snprintf(title, sizeof title, "%s - hello %d", kTitle, g_hellos);
            WinSetWindowText(win->hwndFrame, title);
            WinInvalidateRect(hwnd, nullptr, FALSE);
            break;
        }
        case IDM_ABOUT:
            InfoBox(win, "A demonstration of the Velmora Presentation Manager layer and window framework.");
            break;
        default:
            break;
        }
        return nullptr;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Described as the viewer's main window is: the frame is created hidden
// (style 0) and RunApp shows it; the frame shows its client.
const WINDESC kDemoWindow = {DemoProc,        0,       FCF_STANDARD, "PmDemoClass", kTitle,
                             WS_CLIPCHILDREN, ID_DEMO, nullptr};

}  // namespace

int main() {
    WinRegisterMenuResource(NULLHANDLE, ID_DEMO, kMenu);
    WinRegisterAccelResource(NULLHANDLE, ID_DEMO, kAccels);
    APPWIN* win = InitApp(kTitle, &kDemoWindow);
    if (win == nullptr) return 1;  // no display: WinInitialize has said why
    RunApp(win);
    TermApp(win);
    return 0;
}
