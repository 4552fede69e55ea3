// Dialogs and their controls: the dialog manager (templates as tables,
// WinDlgBox and its modal loop, the keyboard interface of dialogs), push
// buttons, check boxes and entry fields.
//
// A dialog template is a table: the dialog frame and its items, with
// positions and sizes in dialog units (x and y of the lower left corner). A
// horizontal dialog unit is a quarter of the system font's average character
// width, a vertical one an eighth of its height. The frame is placed relative
// to its owner's lower left corner (the screen's when it has none) and kept on
// the screen. Items are created in table order, which is also the order of
// the Tab key; an item with WS_GROUP starts a group, within which the cursor
// keys move.
//
// Keys in a dialog (WinDefDlgProc): Tab and Shift+Tab go to the next and the
// previous item with WS_TABSTOP; Enter presses the push button that has the
// focus, else the default one (BS_DEFAULT); Escape and the window manager's
// close give WM_COMMAND DID_CANCEL from CMDSRC_PUSHBUTTON; a mnemonic letter
// ("~" in an item's text) presses that button, with Alt or, outside an entry
// field, alone. A WM_COMMAND that reaches WinDefDlgProc dismisses the dialog
// with the command as its result.
#pragma once

#include "pm/os2def.h"
#include "pm/pmwin.h"

// ---------------------------------------------------------------- classes
#define WC_BUTTON (const_cast<PSZ>("#button"))
#define WC_ENTRYFIELD (const_cast<PSZ>("#entryfield"))

// ---------------------------------------------------------------- buttons
inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_CHECKBOX = 0x0001;      // the owner sets the check mark
inline constexpr ULONG BS_AUTOCHECKBOX = 0x0002;  // the button flips it itself
inline constexpr ULONG BS_DEFAULT = 0x0400;

// BM_SETCHECK: mp1 the new state (0 or 1) -> the old state.
inline constexpr USHORT BM_CLICK = 0x0120;
inline constexpr USHORT BM_QUERYCHECK = 0x0124;
inline constexpr USHORT BM_SETCHECK = 0x0125;

// WM_CONTROL notification of a check box (mp1: id, code; mp2: the button).
// A push button gives WM_COMMAND (mp1: its id; mp2: CMDSRC_PUSHBUTTON) to its
// owner instead.
inline constexpr USHORT BN_CLICKED = 1;

// ---------------------------------------------------------------- entry fields
inline constexpr ULONG ES_LEFT = 0x0000;
inline constexpr ULONG ES_MARGIN = 0x0008;  // a border around the text

// EM_SETTEXTLIMIT: mp1 the most characters the user may enter (32 until
// set; a longer text set by the program raises it). EM_SETSEL: mp1 low word
// the first selected character, high word the one after the last; the cursor
// goes to the end of the selection. EM_QUERYSEL: the same as the result.
inline constexpr USHORT EM_SETTEXTLIMIT = 0x0143;
inline constexpr USHORT EM_SETSEL = 0x0144;
inline constexpr USHORT EM_QUERYSEL = 0x0145;
inline constexpr USHORT EM_QUERYCHANGED = 0x0146;  // TRUE once the user changed the text

inline constexpr USHORT EN_SETFOCUS = 0x0001;
inline constexpr USHORT EN_KILLFOCUS = 0x0002;
inline constexpr USHORT EN_CHANGE = 0x0004;

// ---------------------------------------------------------------- dialogs
inline constexpr USHORT DID_OK = 1;
inline constexpr USHORT DID_CANCEL = 2;
inline constexpr USHORT DID_ERROR = 0xFFFF;  // the dialog could not run or the session ended

// One item of a template.
struct DLGITEM {
    PCSZ pszClass;  // WC_STATIC, WC_BUTTON, WC_ENTRYFIELD, WC_LISTBOX, ...
    PCSZ pszText;
    ULONG flStyle;
    SHORT x, y, cx, cy;  // dialog units
    USHORT id;
};

struct DLGTEMPLATE {
    ULONG flStyle;   // frame window style (WS_VISIBLE, FS_DLGBORDER, ...)
    ULONG flCreate;  // frame creation flags (FCF_TITLEBAR, ...)
    PCSZ pszTitle;
    SHORT x, y, cx, cy;  // dialog units
    USHORT usCodepage;
    const DLGITEM* items;
    ULONG cItems;
};

// Registers a template under a module and an id; the tables must stay valid.
BOOL WinRegisterDlgResource(HMODULE hmod, USHORT idDlg, const DLGTEMPLATE* tmpl);

// Creates the dialog and its items, sends WM_INITDLG (mp1 the first item with
// WS_TABSTOP, mp2 pCreateParams) and returns the dialog window, not yet run.
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg, PVOID pCreateParams);
// Shows the dialog, runs it modally (the owner's frame takes no input) until
// WinDismissDlg, destroys it and returns the result. When the session ends
// meanwhile (WM_QUIT), the dialog ends with DID_ERROR and WM_QUIT is posted
// again for the caller's loop.
USHORT WinProcessDlg(HWND hwndDlg);
// WinLoadDlg and WinProcessDlg; DID_ERROR when the dialog cannot be made.
USHORT WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg, PVOID pCreateParams);
BOOL WinDismissDlg(HWND hwndDlg, USHORT usResult);
MRESULT WinDefDlgProc(HWND hwndDlg, USHORT msg, MPARAM mp1, MPARAM mp2);

BOOL WinSetDlgItemText(HWND hwndDlg, USHORT idItem, PCSZ pszText);
// Copies at most cchBufferMax - 1 characters and a zero byte; the length.
USHORT WinQueryDlgItemText(HWND hwndDlg, USHORT idItem, SHORT cchBufferMax, PSZ pchBuffer);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, USHORT idItem, USHORT msg, MPARAM mp1, MPARAM mp2);
// Dialog units to pels (fCalcWindowCoords TRUE) or back.
BOOL WinMapDlgPoints(HWND hwndDlg, PPOINTL prgwptl, USHORT cwpt, BOOL fCalcWindowCoords);
