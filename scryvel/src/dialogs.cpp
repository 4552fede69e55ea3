// The About, pipe name and history size dialogs: their templates and
// procedures.
#include "scryvel/dialogs.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "pm/pipes.h"
#include "scryvel/snoop_instance.h"

namespace {

constexpr ULONG kDialogStyle = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_NOBYTEALIGN | FS_DLGBORDER;
constexpr ULONG kCentredText = SS_TEXT | DT_CENTER | DT_VCENTER | WS_GROUP | WS_VISIBLE;
constexpr USHORT kCodepage = 850;
constexpr SHORT kLogSizeChars = 20;

constexpr const char* kNotAPipeName =
    "That is not a pipe name.  A pipe name is \\PIPE\\ followed by a name, for example \\PIPE\\VELSNOOP.";
constexpr const char* kPipeNameTooLong =
    "That pipe name is too long.  Choose a shorter one, for example \\PIPE\\VELSNOOP.";

const DLGITEM kAboutItems[] = {
    {WC_STATIC, "Velmora Dezaz Iruve Facility", kCentredText, 5, 86, 189, 10, 0},
    // The two credit lines read as one sentence, so they stand together
    // and the version line goes below them.
    {WC_STATIC, "Snoops on a BBS or mailer session", kCentredText, 8, 75, 188, 8, 257},
    {WC_STATIC, "through its named pipe", kCentredText, 6, 64, 191, 8, 258},
    {WC_STATIC, "Version 1.00.R3", kCentredText, 7, 52, 188, 8, 256},
    {WC_BUTTON, "Ok", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 43, 10, 112, 30, DID_ABOUTOK},
};
const DLGTEMPLATE kAbout = {kDialogStyle | WS_SYNCPAINT, 0, "", 61, 24, 201, 101, kCodepage, kAboutItems,
                            std::size(kAboutItems)};

const DLGITEM kPipeItems[] = {
    {WC_ENTRYFIELD, "\\PIPE\\VELSNOOP", ES_MARGIN | WS_TABSTOP | WS_VISIBLE, 8, 25, 140, 9, DID_PIPENAME},
    {WC_STATIC, "Name of Pipe:", SS_TEXT | WS_GROUP | WS_VISIBLE, 6, 43, 70, 8, 1042},
    {WC_BUTTON, "Set", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 11, 3, 38, 13, DID_OK},
    {WC_BUTTON, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 66, 3, 38, 13, DID_CANCEL},
};
const DLGTEMPLATE kPipeName = {kDialogStyle, 0, "", 13, 73, 159, 54, kCodepage, kPipeItems, std::size(kPipeItems)};

const DLGITEM kLogSizeItems[] = {
    {WC_STATIC, "Number of lines for Snoop history:", SS_TEXT | DT_CENTER | DT_WORDBREAK | WS_GROUP | WS_VISIBLE, 7, 38,
     78, 20, 1058},
    {WC_ENTRYFIELD, "100", ES_MARGIN | WS_TABSTOP | WS_VISIBLE, 27, 27, 38, 8, DID_LOGSIZE},
    {WC_BUTTON, "Set", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 6, 5, 38, 13, DID_OK},
    {WC_BUTTON, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 51, 5, 38, 13, DID_CANCEL},
};
const DLGTEMPLATE kLogSize = {kDialogStyle, 0, "", 15, 53, 94, 63, kCodepage, kLogSizeItems, std::size(kLogSizeItems)};

// The window pointer is there only once WM_INITDLG has stored it, so the result can be null and
// the callers test it before use.
SNOOP* snoop_of_dialog(HWND hwnd) {
    auto* win = static_cast<APPWIN*>(WinQueryWindowPtr(hwnd, QWL_USER));
    return win != nullptr ? static_cast<SNOOP*>(win->pUser) : nullptr;
}

// Says why the entered name was refused, in a box over the dialog, then
// hands the entry field back with its text selected for typing over.
void RefusePipeName(HWND hwnd, PCSZ name) {
    std::string path;
    // IsPipeName only answers yes or no, so the name is converted once more to learn the reason.
    // The path itself is not used.
    const char* text = pm::pipes::socket_path(name, path) == pm::pipes::kNameTooLong ? kPipeNameTooLong : kNotAPipeName;
    char caption[64] = "";
    // The box borrows the title of the dialog's owner, the frame; the caption stays empty if no
    // text can be read.
    WinQueryWindowText(WinQueryWindow(hwnd, QW_OWNER), sizeof caption, caption);
    WinMessageBox(HWND_DESKTOP, hwnd, text, caption, 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    const HWND entry = WinWindowFromID(hwnd, DID_PIPENAME);
    WinSetFocus(HWND_DESKTOP, entry);
    // The end position 0x7FFF lies beyond any name the field can hand over here, so the whole text
    // is selected and the next key replaces it.
    WinSendMsg(entry, EM_SETSEL, MPFROM2SHORT(0, 0x7FFF), nullptr);
}

// The win argument travels as the dialog's create parameter and arrives as mp2 of WM_INITDLG. The
// result is the value the procedure gave to WinDismissDlg. Registering on every run means no
// caller has to do it beforehand.
USHORT run(APPWIN* win, PFNWP proc, USHORT id) {
    RegisterDialogs();
    return WinDlgBox(HWND_DESKTOP, win->hwndFrame, proc, NULLHANDLE, id, win);
}

}  // namespace

// Parsing stops at the first character that is not a digit, so "250 lines" gives 250 and "abc"
// gives 0. The text must not be null.
USHORT HistorySizeFromText(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    // One sign at most is consumed, whichever it is; in "+-5" the second sign ends the number
    // before any digit, which gives 0.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Only the low 16 bits of the number are kept, so arithmetic modulo 2^16
    // gives them for numbers of any length.
    USHORT n = 0;
    // The cut to 16 bits happens at every digit: for "65546", 6554 * 10 + 6 wraps to 10.
    for (; *p >= '0' && *p <= '9'; ++p) n = static_cast<USHORT>(n * 10u + static_cast<unsigned>(*p - '0'));
    if (negative) n = static_cast<USHORT>(0u - n);
    // The limit applies after the wrap and after the sign. "-1" becomes 65535 and so 1000, while
    // "65546" stays at 10.
    return n < kMaxHistory ? n : kMaxHistory;
}

BOOL IsPipeName(PCSZ name) {
    std::string path;
    return name != nullptr && pm::pipes::socket_path(name, path) == pm::pipes::kOk ? TRUE : FALSE;
}

// Every WM_COMMAND ends here instead of in WinDefDlgProc, so a command other than the Ok button's
// leaves the dialog open.
MRESULT AboutDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_COMMAND) {
        if (SHORT1FROMMP(mp1) == DID_ABOUTOK) WinDismissDlg(hwnd, 0);
        return nullptr;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT PipeDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG: {
            // This has to come first, because snoop_of_dialog finds the instance through this
            // pointer, both in the next line and when Set is pressed later.
            WinSetWindowPtr(hwnd, QWL_USER, PVOIDFROMMP(mp2));
            if (SNOOP* psn = snoop_of_dialog(hwnd)) WinSetDlgItemText(hwnd, DID_PIPENAME, psn->szPipe);
            // FALSE tells the system that the focus was not moved here, so it goes to the default
            // control.
            return MRFROMSHORT(FALSE);
        }
        case WM_COMMAND:
            switch (SHORT1FROMMP(mp1)) {
                case DID_OK: {
                    // This buffer has the same size as szPipe, which the copy of the full array
                    // below depends on; change both together. A longer entry is cut to 255
                    // characters before it is checked.
                    char name[kPipeNameSize];
                    WinQueryDlgItemText(hwnd, DID_PIPENAME, static_cast<SHORT>(sizeof name), name);
                    // A name that cannot be a pipe would end every later start of
                    // this slot with a fatal error: it is not taken.
                    if (!IsPipeName(name)) {
                        RefusePipeName(hwnd, name);
                        // This leaves only the inner switch. The dialog is not dismissed and
                        // szPipe keeps its old name, so the user can correct the entry.
                        break;
                    }
                    if (SNOOP* psn = snoop_of_dialog(hwnd)) std::memcpy(psn->szPipe, name, sizeof psn->szPipe);
                    // TRUE becomes the result of the dialog run, by which RunPipeNameDialog tells
                    // Set from Cancel.
                    WinDismissDlg(hwnd, TRUE);
                    break;
                }
                case DID_CANCEL: WinDismissDlg(hwnd, FALSE); break;
                default: break;
            }
            return nullptr;
        default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT LogSizeDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG: {
            WinSetWindowPtr(hwnd, QWL_USER, PVOIDFROMMP(mp2));
            if (SNOOP* psn = snoop_of_dialog(hwnd)) {
                // The largest USHORT, 65535, needs five digits and a zero byte, so eight bytes are
                // enough.
                char text[8];
                std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(psn->usHistory));
                WinSetDlgItemText(hwnd, DID_LOGSIZE, text);
            }
            return MRFROMSHORT(FALSE);
        }
        case WM_COMMAND:
            switch (SHORT1FROMMP(mp1)) {
                case DID_OK: {
                    // At most 20 characters of the entry are read; whatever follows them does not
                    // count towards the number.
                    char text[kLogSizeChars + 1];
                    WinQueryDlgItemText(hwnd, DID_LOGSIZE, static_cast<SHORT>(sizeof text), text);
                    // The parser's limit keeps usHistory within kMaxHistory whatever was typed.
                    // Only the number changes here; lines already in the list are not touched.
                    if (SNOOP* psn = snoop_of_dialog(hwnd)) psn->usHistory = HistorySizeFromText(text);
                    WinDismissDlg(hwnd, TRUE);
                    break;
                }
                case DID_CANCEL: WinDismissDlg(hwnd, FALSE); break;
                default: break;
            }
            return nullptr;
        default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}

// The templates are handed over by address and are static, so they outlive every dialog. The null
// module handle and the ids must match those that run passes to WinDlgBox.
void RegisterDialogs() {
    WinRegisterDlgResource(NULLHANDLE, IDD_ABOUT, &kAbout);
    WinRegisterDlgResource(NULLHANDLE, IDD_PIPENAME, &kPipeName);
    WinRegisterDlgResource(NULLHANDLE, IDD_LOGSIZE, &kLogSize);
}

void RunAboutDialog(APPWIN* win) { run(win, AboutDlgProc, IDD_ABOUT); }

// Comparing with TRUE, rather than testing for nonzero, keeps the error value DID_ERROR from
// counting as Set when the dialog could not be opened.
BOOL RunPipeNameDialog(APPWIN* win) { return run(win, PipeDlgProc, IDD_PIPENAME) == TRUE ? TRUE : FALSE; }

// The result is dropped, so the caller is not told whether Set or Cancel ended the dialog; a new
// size is already in usHistory by then.
void RunLogSizeDialog(APPWIN* win) { run(win, LogSizeDlgProc, IDD_LOGSIZE); }
