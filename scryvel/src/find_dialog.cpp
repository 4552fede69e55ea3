#include "scryvel/find_dialog.h"

#include <iterator>

#include "scryvel/history.h"
#include "scryvel/snoop_instance.h"

namespace {

constexpr ULONG kDialogStyle = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_NOBYTEALIGN | FS_DLGBORDER;
constexpr USHORT kCodepage = 850;
constexpr USHORT kFindLabel = 1074;
// Texts longer than a history line cannot be found in one.
constexpr SHORT kFindTextSize = 512;
constexpr const char* kNotFound = "No line of the history holds that text.";

const DLGITEM kFindItems[] = {
    {WC_STATIC, "Find:", SS_TEXT | WS_GROUP | WS_VISIBLE, 6, 33, 30, 8, kFindLabel},
    {WC_ENTRYFIELD, "", ES_MARGIN | WS_TABSTOP | WS_VISIBLE, 38, 33, 130, 9, DID_FINDTEXT},
    {WC_BUTTON, "Find next", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 38, 5, 50, 14, DID_OK},
    {WC_BUTTON, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 98, 5, 50, 14, DID_CANCEL},
};
const DLGTEMPLATE kFind = {kDialogStyle, FCF_TITLEBAR, "Find",    20,         60,
                           176,          50,           kCodepage, kFindItems, std::size(kFindItems)};

// The search goes on from the selected line (the one found last, or one the
// user chose meanwhile; it stays the same line while old lines drop out),
// from the newest without a selection.
void find_next(HWND hwnd, APPWIN* win) {
    char text[kFindTextSize] = {};
    WinQueryDlgItemText(hwnd, DID_FINDTEXT, kFindTextSize, text);
    // An empty text finds nothing and asks for nothing.
    if (text[0] == '\0') return;
    SNOOP* psn = static_cast<SNOOP*>(win->pUser);
    const SHORT selected = static_cast<SHORT>(SHORT1FROMMR(
        WinSendMsg(psn->hwndList, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), nullptr)));
    if (FindHistoryLine(psn, text, selected == LIT_NONE ? LIT_END : selected) == LIT_NONE)
        WinMessageBox(HWND_DESKTOP, hwnd, kNotFound, "Find", 0, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

MRESULT FindDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG: WinSetWindowPtr(hwnd, QWL_USER, PVOIDFROMMP(mp2)); return MRFROMSHORT(FALSE);
        case WM_COMMAND:
            switch (SHORT1FROMMP(mp1)) {
                case DID_OK: find_next(hwnd, static_cast<APPWIN*>(WinQueryWindowPtr(hwnd, QWL_USER))); break;
                case DID_CANCEL: WinDismissDlg(hwnd, FALSE); break;
                default: break;
            }
            return nullptr;
        default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}

void RunFindDialog(APPWIN* win) {
    WinRegisterDlgResource(NULLHANDLE, IDD_FIND, &kFind);
    WinDlgBox(HWND_DESKTOP, win->hwndFrame, FindDlgProc, NULLHANDLE, IDD_FIND, win);
}
