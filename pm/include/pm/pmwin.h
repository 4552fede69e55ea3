// Window services of our Presentation Manager layer: windows, classes,
// messages, frames, menus, accelerators, painting, message boxes.
//
// Coordinates are pels with the origin at the lower left corner of a window,
// as in Presentation Manager. Constant values are our own except where the
// viewer's design fixes them (virtual keys of the scroll keys, CLR_WHITE,
// WM_USER-based user messages, the frame ids the framework relies on).
#pragma once

#include "pm/os2def.h"

// ---------------------------------------------------------------- handles
inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_OBJECT = 2;
inline constexpr HWND HWND_TOP = 3;
inline constexpr HWND HWND_BOTTOM = 4;

// ---------------------------------------------------------------- messages
inline constexpr USHORT WM_NULL = 0x0000;
inline constexpr USHORT WM_CREATE = 0x0001;
inline constexpr USHORT WM_DESTROY = 0x0002;
inline constexpr USHORT WM_ENABLE = 0x0004;
inline constexpr USHORT WM_SHOW = 0x0005;
inline constexpr USHORT WM_MOVE = 0x0006;
inline constexpr USHORT WM_SIZE = 0x0007;
inline constexpr USHORT WM_ADJUSTWINDOWPOS = 0x0008;
inline constexpr USHORT WM_COMMAND = 0x0020;
inline constexpr USHORT WM_SYSCOMMAND = 0x0021;
inline constexpr USHORT WM_HELP = 0x0022;
inline constexpr USHORT WM_PAINT = 0x0023;
inline constexpr USHORT WM_TIMER = 0x0024;
inline constexpr USHORT WM_CLOSE = 0x0029;
inline constexpr USHORT WM_QUIT = 0x002A;
inline constexpr USHORT WM_CONTROL = 0x0030;
inline constexpr USHORT WM_VSCROLL = 0x0031;
inline constexpr USHORT WM_HSCROLL = 0x0032;
inline constexpr USHORT WM_INITDLG = 0x003B;
inline constexpr USHORT WM_ERASEBACKGROUND = 0x004F;
inline constexpr USHORT WM_SETFOCUS = 0x000F;
inline constexpr USHORT WM_ACTIVATE = 0x000D;
inline constexpr USHORT WM_SETWINDOWPARAMS = 0x000B;
inline constexpr USHORT WM_CHAR = 0x007A;
inline constexpr USHORT WM_MOUSEMOVE = 0x0070;
inline constexpr USHORT WM_BUTTON1DOWN = 0x0071;
inline constexpr USHORT WM_BUTTON1UP = 0x0072;
inline constexpr USHORT WM_BUTTON1DBLCLK = 0x0073;
inline constexpr USHORT WM_BUTTON2DOWN = 0x0074;
inline constexpr USHORT WM_BUTTON2UP = 0x0075;
inline constexpr USHORT WM_BUTTON3DOWN = 0x0077;
inline constexpr USHORT WM_BUTTON3UP = 0x0078;
inline constexpr USHORT WM_MEASUREITEM = 0x0041;
inline constexpr USHORT WM_DRAWITEM = 0x0042;
inline constexpr USHORT WM_SAVEAPPLICATION = 0x003E;
inline constexpr USHORT WM_MENUSELECT = 0x0034;
inline constexpr USHORT WM_INITMENU = 0x0033;
inline constexpr USHORT WM_USER = 0x1000;

// Scroll bar messages (the scroll bar class itself comes with the controls).
inline constexpr USHORT SBM_SETSCROLLBAR = 0x01A0;
inline constexpr USHORT SBM_SETPOS = 0x01A1;
inline constexpr USHORT SBM_QUERYPOS = 0x01A2;
inline constexpr USHORT SBM_QUERYRANGE = 0x01A3;

// Sources of WM_COMMAND (low word of mp2).
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;
inline constexpr USHORT CMDSRC_ACCELERATOR = 3;
inline constexpr USHORT CMDSRC_OTHER = 0;

// ---------------------------------------------------------------- WM_CHAR
// mp1: low word KC_* flags, byte 2 repeat count, byte 3 scan code.
// mp2: low word character, high word virtual key.
inline constexpr USHORT KC_CHAR = 0x0001;
inline constexpr USHORT KC_VIRTUALKEY = 0x0002;
inline constexpr USHORT KC_SCANCODE = 0x0004;
inline constexpr USHORT KC_SHIFT = 0x0008;
inline constexpr USHORT KC_CTRL = 0x0010;
inline constexpr USHORT KC_ALT = 0x0020;
inline constexpr USHORT KC_KEYUP = 0x0040;
inline constexpr USHORT KC_PREVDOWN = 0x0080;
inline constexpr USHORT KC_LONEKEY = 0x0100;

// Virtual keys. The scroll keys' values are fixed by the viewer's design.
inline constexpr USHORT VK_BUTTON1 = 0x01;
inline constexpr USHORT VK_BUTTON2 = 0x02;
inline constexpr USHORT VK_BUTTON3 = 0x03;
inline constexpr USHORT VK_BREAK = 0x04;
inline constexpr USHORT VK_BACKSPACE = 0x05;
inline constexpr USHORT VK_TAB = 0x06;
inline constexpr USHORT VK_BACKTAB = 0x07;
inline constexpr USHORT VK_NEWLINE = 0x08;
inline constexpr USHORT VK_SHIFT = 0x09;
inline constexpr USHORT VK_CTRL = 0x0A;
inline constexpr USHORT VK_ALT = 0x0B;
inline constexpr USHORT VK_ALTGRAF = 0x0C;
inline constexpr USHORT VK_PAUSE = 0x0D;
inline constexpr USHORT VK_CAPSLOCK = 0x0E;
inline constexpr USHORT VK_ESC = 0x0F;
inline constexpr USHORT VK_SPACE = 0x10;
inline constexpr USHORT VK_PAGEUP = 0x11;
inline constexpr USHORT VK_PAGEDOWN = 0x12;
inline constexpr USHORT VK_END = 0x13;
inline constexpr USHORT VK_HOME = 0x14;
inline constexpr USHORT VK_LEFT = 0x15;
inline constexpr USHORT VK_UP = 0x16;
inline constexpr USHORT VK_RIGHT = 0x17;
inline constexpr USHORT VK_DOWN = 0x18;
inline constexpr USHORT VK_PRINTSCRN = 0x19;
inline constexpr USHORT VK_INSERT = 0x1A;
inline constexpr USHORT VK_DELETE = 0x1B;
inline constexpr USHORT VK_SCRLLOCK = 0x1C;
inline constexpr USHORT VK_NUMLOCK = 0x1D;
inline constexpr USHORT VK_ENTER = 0x1E;
inline constexpr USHORT VK_SYSRQ = 0x1F;
inline constexpr USHORT VK_F1 = 0x20;  // VK_F1 + n - 1 is key Fn, n = 1..24
inline constexpr USHORT VK_F2 = 0x21;
inline constexpr USHORT VK_F3 = 0x22;
inline constexpr USHORT VK_F4 = 0x23;
inline constexpr USHORT VK_F5 = 0x24;
inline constexpr USHORT VK_F6 = 0x25;
inline constexpr USHORT VK_F7 = 0x26;
inline constexpr USHORT VK_F8 = 0x27;
inline constexpr USHORT VK_F9 = 0x28;
inline constexpr USHORT VK_F10 = 0x29;
inline constexpr USHORT VK_F11 = 0x2A;
inline constexpr USHORT VK_F12 = 0x2B;

// ---------------------------------------------------------------- styles
inline constexpr ULONG WS_VISIBLE = 0x80000000u;
inline constexpr ULONG WS_DISABLED = 0x40000000u;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000u;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000u;
inline constexpr ULONG WS_PARENTCLIP = 0x08000000u;
inline constexpr ULONG WS_SAVEBITS = 0x04000000u;
inline constexpr ULONG WS_SYNCPAINT = 0x02000000u;
inline constexpr ULONG WS_MINIMIZED = 0x01000000u;
inline constexpr ULONG WS_MAXIMIZED = 0x00800000u;
inline constexpr ULONG WS_GROUP = 0x00010000u;
inline constexpr ULONG WS_TABSTOP = 0x00020000u;

// Frame styles (low word of a frame's style).
inline constexpr ULONG FS_DLGBORDER = 0x0001;
inline constexpr ULONG FS_BORDER = 0x0002;
inline constexpr ULONG FS_NOBYTEALIGN = 0x0004;
inline constexpr ULONG FS_SIZEBORDER = 0x0008;

// Frame creation flags.
inline constexpr ULONG FCF_TITLEBAR = 0x00000001u;
inline constexpr ULONG FCF_SYSMENU = 0x00000002u;
inline constexpr ULONG FCF_MENU = 0x00000004u;
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008u;
inline constexpr ULONG FCF_MINBUTTON = 0x00000010u;
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020u;
inline constexpr ULONG FCF_MINMAX = FCF_MINBUTTON | FCF_MAXBUTTON;
inline constexpr ULONG FCF_VERTSCROLL = 0x00000040u;
inline constexpr ULONG FCF_HORZSCROLL = 0x00000080u;
inline constexpr ULONG FCF_DLGBORDER = 0x00000100u;
inline constexpr ULONG FCF_BORDER = 0x00000200u;
inline constexpr ULONG FCF_SHELLPOSITION = 0x00000400u;
inline constexpr ULONG FCF_TASKLIST = 0x00000800u;
inline constexpr ULONG FCF_NOBYTEALIGN = 0x00001000u;
inline constexpr ULONG FCF_ICON = 0x00004000u;
inline constexpr ULONG FCF_ACCELTABLE = 0x00008000u;
inline constexpr ULONG FCF_STANDARD = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_ICON |
                                      FCF_ACCELTABLE | FCF_SHELLPOSITION | FCF_TASKLIST;

// Static control styles (low word) and text drawing flags.
inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG SS_GROUPBOX = 0x0002;

inline constexpr USHORT DT_LEFT = 0x0000;
inline constexpr USHORT DT_QUERYEXTENT = 0x0002;
inline constexpr USHORT DT_UNDERSCORE = 0x0010;
inline constexpr USHORT DT_STRIKEOUT = 0x0020;
inline constexpr USHORT DT_TEXTATTRS = 0x0040;
inline constexpr USHORT DT_EXTERNALLEADING = 0x0080;
inline constexpr USHORT DT_CENTER = 0x0100;
inline constexpr USHORT DT_RIGHT = 0x0200;
inline constexpr USHORT DT_TOP = 0x0000;
inline constexpr USHORT DT_VCENTER = 0x0400;
inline constexpr USHORT DT_BOTTOM = 0x0800;
inline constexpr USHORT DT_HALFTONE = 0x1000;
inline constexpr USHORT DT_MNEMONIC = 0x2000;
inline constexpr USHORT DT_WORDBREAK = 0x4000;
inline constexpr USHORT DT_ERASERECT = 0x8000;

// ---------------------------------------------------------------- classes
// Built-in class names are texts starting with '#' so they cannot clash with
// application class names.
#define WC_FRAME (const_cast<PSZ>("#frame"))
#define WC_STATIC (const_cast<PSZ>("#static"))
#define WC_MENU (const_cast<PSZ>("#menu"))

inline constexpr ULONG CS_SIZEREDRAW = 0x0001;
inline constexpr ULONG CS_SYNCPAINT = 0x0002;

using PFNWP = MRESULT (*)(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

struct CLASSINFO {
    ULONG flClassStyle;
    PFNWP pfnWindowProc;
    USHORT cbWindowData;
};
using PCLASSINFO = CLASSINFO*;

// Frame control data passed to WinCreateWindow(WC_FRAME).
struct FRAMECDATA {
    USHORT cb;  // 10
    ULONG flCreateFlags;
    HMODULE hmodResources;
    USHORT idResources;
};
using PFRAMECDATA = FRAMECDATA*;

// Frame child ids.
inline constexpr USHORT FID_SYSMENU = 0x8002;
inline constexpr USHORT FID_TITLEBAR = 0x8003;
inline constexpr USHORT FID_MINMAX = 0x8004;
inline constexpr USHORT FID_MENU = 0x8005;
inline constexpr USHORT FID_VERTSCROLL = 0x8006;
inline constexpr USHORT FID_HORZSCROLL = 0x8007;
inline constexpr USHORT FID_CLIENT = 0x8008;

// ---------------------------------------------------------------- window words
// Every 4 bytes of a class's window words hold one value wide enough for a
// pointer, so offset 0 of a 4-byte class can keep the framework's record.
inline constexpr SHORT QWL_USER = -4;
inline constexpr SHORT QWL_HWNDFOCUSSAVE = -8;
inline constexpr SHORT QWS_ID = -12;
inline constexpr SHORT QWL_STYLE = -16;

// WinQueryWindow commands.
inline constexpr SHORT QW_NEXT = 0;
inline constexpr SHORT QW_PREV = 1;
inline constexpr SHORT QW_TOP = 2;
inline constexpr SHORT QW_BOTTOM = 3;
inline constexpr SHORT QW_OWNER = 4;
inline constexpr SHORT QW_PARENT = 5;
inline constexpr SHORT QW_FRAMEOWNER = 6;

// ---------------------------------------------------------------- positions
struct SWP {
    USHORT fs;
    SHORT cy;
    SHORT cx;
    SHORT y;
    SHORT x;
    HWND hwndInsertBehind;
    HWND hwnd;
};
using PSWP = SWP*;

inline constexpr USHORT SWP_SIZE = 0x0001;
inline constexpr USHORT SWP_MOVE = 0x0002;
inline constexpr USHORT SWP_ZORDER = 0x0004;
inline constexpr USHORT SWP_SHOW = 0x0008;
inline constexpr USHORT SWP_HIDE = 0x0010;
inline constexpr USHORT SWP_NOREDRAW = 0x0020;
inline constexpr USHORT SWP_NOADJUST = 0x0040;
inline constexpr USHORT SWP_ACTIVATE = 0x0080;
inline constexpr USHORT SWP_DEACTIVATE = 0x0100;
inline constexpr USHORT SWP_MINIMIZE = 0x0400;
inline constexpr USHORT SWP_MAXIMIZE = 0x0800;
inline constexpr USHORT SWP_RESTORE = 0x1000;

// ---------------------------------------------------------------- system values
inline constexpr SHORT SV_CXSCREEN = 20;
inline constexpr SHORT SV_CYSCREEN = 21;
inline constexpr SHORT SV_CXBORDER = 4;
inline constexpr SHORT SV_CYBORDER = 5;
inline constexpr SHORT SV_CXVSCROLL = 6;
inline constexpr SHORT SV_CYHSCROLL = 7;
inline constexpr SHORT SV_CYMENU = 8;
inline constexpr SHORT SV_CYTITLEBAR = 9;
inline constexpr SHORT SV_CXDLGFRAME = 10;
inline constexpr SHORT SV_CYDLGFRAME = 11;
inline constexpr SHORT SV_CXSIZEBORDER = 12;
inline constexpr SHORT SV_CYSIZEBORDER = 13;
inline constexpr SHORT SV_CXICON = 14;
inline constexpr SHORT SV_CYICON = 15;
inline constexpr SHORT SV_ALARM = 16;

// ---------------------------------------------------------------- colours
inline constexpr LONG CLR_FALSE = -5;
inline constexpr LONG CLR_TRUE = -4;
inline constexpr LONG CLR_DEFAULT = -3;
inline constexpr LONG CLR_WHITE = -2;
inline constexpr LONG CLR_BLACK = -1;
inline constexpr LONG CLR_BACKGROUND = 0;
inline constexpr LONG CLR_BLUE = 1;
inline constexpr LONG CLR_RED = 2;
inline constexpr LONG CLR_PINK = 3;
inline constexpr LONG CLR_GREEN = 4;
inline constexpr LONG CLR_CYAN = 5;
inline constexpr LONG CLR_YELLOW = 6;
inline constexpr LONG CLR_NEUTRAL = 7;
inline constexpr LONG CLR_DARKGRAY = 8;
inline constexpr LONG CLR_DARKBLUE = 9;
inline constexpr LONG CLR_DARKRED = 10;
inline constexpr LONG CLR_DARKPINK = 11;
inline constexpr LONG CLR_DARKGREEN = 12;
inline constexpr LONG CLR_DARKCYAN = 13;
inline constexpr LONG CLR_BROWN = 14;
inline constexpr LONG CLR_PALEGRAY = 15;

// ---------------------------------------------------------------- queue
struct QMSG {
    HWND hwnd;
    USHORT msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
};
using PQMSG = QMSG*;

// ---------------------------------------------------------------- menus and accelerators
// A menu is given as a table of items in order. Level 0 items form the menu
// bar; level 1 items belong to the pull-down of the level 0 item before them.
// "~" marks the mnemonic letter, "\t" separates the accelerator text.
// An item with a null text is a separator.
struct MENUITEMDEF {
    USHORT level;
    USHORT id;
    const char* text;
};

struct ACCEL {
    USHORT fs;
    USHORT key;
    USHORT cmd;
};
inline constexpr USHORT AF_CHAR = 0x0001;
inline constexpr USHORT AF_VIRTUALKEY = 0x0002;
inline constexpr USHORT AF_SCANCODE = 0x0004;
inline constexpr USHORT AF_SHIFT = 0x0008;
inline constexpr USHORT AF_CONTROL = 0x0010;
inline constexpr USHORT AF_ALT = 0x0020;

// Resources of a module: the program's own module is NULLHANDLE. A frame
// created with FCF_MENU / FCF_ACCELTABLE looks them up by its resource id.
BOOL WinRegisterMenuResource(HMODULE hmod, USHORT idRes, const MENUITEMDEF* items, ULONG count);
BOOL WinRegisterAccelResource(HMODULE hmod, USHORT idRes, const ACCEL* accels, ULONG count);
template <std::size_t N>
BOOL WinRegisterMenuResource(HMODULE hmod, USHORT idRes, const MENUITEMDEF (&items)[N]) {
    return WinRegisterMenuResource(hmod, idRes, items, static_cast<ULONG>(N));
}
template <std::size_t N>
BOOL WinRegisterAccelResource(HMODULE hmod, USHORT idRes, const ACCEL (&accels)[N]) {
    return WinRegisterAccelResource(hmod, idRes, accels, static_cast<ULONG>(N));
}

// ---------------------------------------------------------------- message boxes
inline constexpr USHORT MB_OK = 0x0000;
inline constexpr USHORT MB_OKCANCEL = 0x0001;
inline constexpr USHORT MB_RETRYCANCEL = 0x0002;
inline constexpr USHORT MB_ABORTRETRYIGNORE = 0x0003;
inline constexpr USHORT MB_YESNO = 0x0004;
inline constexpr USHORT MB_YESNOCANCEL = 0x0005;
inline constexpr USHORT MB_CANCEL = 0x0006;
inline constexpr USHORT MB_ENTER = 0x0007;
inline constexpr USHORT MB_ENTERCANCEL = 0x0008;
inline constexpr USHORT MB_BUTTONMASK = 0x000F;
inline constexpr USHORT MB_NOICON = 0x0000;
inline constexpr USHORT MB_ICONQUESTION = 0x0010;
inline constexpr USHORT MB_ICONEXCLAMATION = 0x0020;
inline constexpr USHORT MB_ICONASTERISK = 0x0030;
inline constexpr USHORT MB_ICONHAND = 0x0040;
inline constexpr USHORT MB_ICONMASK = 0x00F0;
inline constexpr USHORT MB_DEFBUTTON1 = 0x0000;
inline constexpr USHORT MB_DEFBUTTON2 = 0x0100;
inline constexpr USHORT MB_DEFBUTTON3 = 0x0200;
inline constexpr USHORT MB_APPLMODAL = 0x0000;
inline constexpr USHORT MB_SYSTEMMODAL = 0x1000;
inline constexpr USHORT MB_HELP = 0x2000;
inline constexpr USHORT MB_MOVEABLE = 0x4000;

inline constexpr USHORT MBID_OK = 1;
inline constexpr USHORT MBID_CANCEL = 2;
inline constexpr USHORT MBID_ABORT = 3;
inline constexpr USHORT MBID_RETRY = 4;
inline constexpr USHORT MBID_IGNORE = 5;
inline constexpr USHORT MBID_YES = 6;
inline constexpr USHORT MBID_NO = 7;
inline constexpr USHORT MBID_HELP = 8;
inline constexpr USHORT MBID_ENTER = 9;
inline constexpr USHORT MBID_ERROR = 0xFFFF;

// ---------------------------------------------------------------- errors
// WinGetLastError codes (our own values).
inline constexpr ERRORID PMERR_OK = 0;
inline constexpr ERRORID PMERR_INVALID_HWND = 0x1001;
inline constexpr ERRORID PMERR_INVALID_HAB = 0x1002;
inline constexpr ERRORID PMERR_INVALID_PARAMETER = 0x1003;
inline constexpr ERRORID PMERR_INVALID_FLAG = 0x1004;
inline constexpr ERRORID PMERR_NOT_IN_A_PM_SESSION = 0x1005;
inline constexpr ERRORID PMERR_ALREADY_INITIALIZED = 0x1006;
inline constexpr ERRORID PMERR_MSG_QUEUE_ALREADY_EXISTS = 0x1007;
inline constexpr ERRORID PMERR_NO_MSG_QUEUE = 0x1008;
inline constexpr ERRORID PMERR_WRONG_THREAD = 0x1009;
inline constexpr ERRORID PMERR_INVALID_CLASS = 0x100A;
inline constexpr ERRORID PMERR_RESOURCE_NOT_FOUND = 0x100B;
inline constexpr ERRORID PMERR_WINDOW_NOT_LOCKED = 0x100C;
inline constexpr ERRORID PMERR_INVALID_HPS = 0x2001;
inline constexpr ERRORID PMERR_INVALID_HDC = 0x2002;
inline constexpr ERRORID PMERR_INVALID_SETID = 0x2003;
inline constexpr ERRORID PMERR_FONT_NOT_LOADED = 0x2004;
inline constexpr ERRORID PMERR_INV_LENGTH_OR_COUNT = 0x2005;
inline constexpr ERRORID PMERR_SETID_IN_USE = 0x2006;
inline constexpr ERRORID PMERR_NO_DISPLAY = 0x2007;

// ---------------------------------------------------------------- functions
// Connection and queue. The layer has one PM thread: the one that called
// WinInitialize. WinPostMsg is the only window call that may come from others.
HAB WinInitialize(USHORT fsOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, SHORT cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, USHORT msgFilterFirst, USHORT msgFilterLast);
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, USHORT msgFilterFirst, USHORT msgFilterLast, USHORT fs);
inline constexpr USHORT PM_REMOVE = 1;
inline constexpr USHORT PM_NOREMOVE = 0;
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
BOOL WinPostMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT WinDefWindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
ERRORID WinGetLastError(HAB hab);
// Timers: WM_TIMER (mp1: the timer's id) every dtTimeout milliseconds to the
// window, when nothing else is waiting (after posted messages, input and
// painting). Starting a timer the window already has sets its interval anew.
USHORT WinStartTimer(HAB hab, HWND hwnd, USHORT idTimer, USHORT dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, USHORT idTimer);

// Classes and windows.
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, USHORT cbWindowData);
BOOL WinQueryClassInfo(HAB hab, PCSZ pszClassName, PCLASSINFO pClassInfo);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, SHORT x, SHORT y, SHORT cx, SHORT cy,
                     HWND hwndOwner, HWND hwndInsertBehind, USHORT id, PVOID pCtlData, PVOID pPresParams);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp);
HWND WinQueryWindow(HWND hwnd, SHORT cmd);
HWND WinWindowFromID(HWND hwndParent, USHORT id);
HAB WinQueryAnchorBlock(HWND hwnd);

BOOL WinSetWindowULong(HWND hwnd, SHORT index, ULONG ul);
ULONG WinQueryWindowULong(HWND hwnd, SHORT index);
BOOL WinSetWindowUShort(HWND hwnd, SHORT index, USHORT us);
USHORT WinQueryWindowUShort(HWND hwnd, SHORT index);
BOOL WinSetWindowPtr(HWND hwnd, SHORT index, PVOID p);
PVOID WinQueryWindowPtr(HWND hwnd, SHORT index);

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
SHORT WinQueryWindowText(HWND hwnd, SHORT cchBufferMax, PCHAR pchBuffer);
SHORT WinQueryWindowTextLength(HWND hwnd);

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, SHORT x, SHORT y, SHORT cx, SHORT cy, USHORT fs);
// The returned fs holds SWP_SIZE | SWP_MOVE (and SWP_MINIMIZE / SWP_MAXIMIZE
// for such a window), so the record given back to WinSetWindowPos restores
// the position. hwndInsertBehind is the sibling above, or HWND_TOP.
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinSetMultWindowPos(HAB hab, PSWP pswp, USHORT cswp);
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);

BOOL WinSetFocus(HWND hwndDesktop, HWND hwndSetFocus);
HWND WinQueryFocus(HWND hwndDesktop);
// The mouse capture: while a window holds it, every mouse message goes to it,
// in its coordinates, wherever the pointer is (a drag that leaves it).
// NULLHANDLE lets it go.
BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd);
HWND WinQueryCapture(HWND hwndDesktop);
BOOL WinSetActiveWindow(HWND hwndDesktop, HWND hwnd);
HWND WinQueryActiveWindow(HWND hwndDesktop);

LONG WinQuerySysValue(HWND hwndDesktop, SHORT iSysValue);

// Painting.
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL WinValidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl);
BOOL WinUpdateWindow(HWND hwnd);
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
HDC WinOpenWindowDC(HWND hwnd);
BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor);
SHORT WinDrawText(HPS hps, SHORT cchText, PCSZ lpchText, PRECTL prcl, LONG clrFore, LONG clrBack, USHORT rgfCmd);

// Message boxes. The call returns the button chosen (MBID_*), MBID_ERROR when
// the box cannot be shown or the session ends meanwhile (WM_QUIT is then
// posted again). The box is modal to its owner only: while it is up the
// message loop goes on, so windows keep painting and posted messages keep
// arriving, but the owner's frame is disabled and takes no input; a
// system-modal box (MB_SYSTEMMODAL) refuses input to every window.
USHORT WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, USHORT idWindow, USHORT flStyle);

// ---------------------------------------------------------------- mouse wheel
// Sent to the window under the pointer for each notch of the wheel: mp1 the
// pointer position (x low word, y high word), mp2 low word KC_* flags, high
// word +1 (away from the user) or -1 (towards). The default processing hands
// it to the parent.
inline constexpr USHORT WM_MOUSEWHEEL = 0x007C;

// ---------------------------------------------------------------- scroll bars
#define WC_SCROLLBAR (const_cast<PSZ>("#scrollbar"))

inline constexpr ULONG SBS_HORZ = 0x0000;
inline constexpr ULONG SBS_VERT = 0x0001;

// SBM_SETTHUMBSIZE: mp1 low word the visible part, high word the whole.
inline constexpr USHORT SBM_SETTHUMBSIZE = 0x01A4;

// WM_VSCROLL / WM_HSCROLL to the owner: mp1 the scroll bar's id, mp2 low word
// the slider position (for the slider commands), high word the command.
inline constexpr USHORT SB_LINEUP = 1;
inline constexpr USHORT SB_LINEDOWN = 2;
inline constexpr USHORT SB_LINELEFT = 1;
inline constexpr USHORT SB_LINERIGHT = 2;
inline constexpr USHORT SB_PAGEUP = 3;
inline constexpr USHORT SB_PAGEDOWN = 4;
inline constexpr USHORT SB_PAGELEFT = 3;
inline constexpr USHORT SB_PAGERIGHT = 4;
inline constexpr USHORT SB_SLIDERTRACK = 5;
inline constexpr USHORT SB_SLIDERPOSITION = 6;
inline constexpr USHORT SB_ENDSCROLL = 7;

// ---------------------------------------------------------------- list boxes
#define WC_LISTBOX (const_cast<PSZ>("#listbox"))

inline constexpr ULONG LS_MULTIPLESEL = 0x0001;
inline constexpr ULONG LS_OWNERDRAW = 0x0002;
inline constexpr ULONG LS_NOADJUSTPOS = 0x0004;
inline constexpr ULONG LS_HORZSCROLL = 0x0008;
// Ranges of items are selected: a click selects one item, a shift-click or a
// drag with the first button the items from the last click to there, and the
// cursor keys with Shift extend the range.
inline constexpr ULONG LS_EXTENDEDSEL = 0x0010;

// Messages. Item indexes are 16-bit signed; the list holds at most 32767 items.
inline constexpr USHORT LM_QUERYITEMCOUNT = 0x0300;       // -> count
inline constexpr USHORT LM_INSERTITEM = 0x0301;           // mp1 index or LIT_*, mp2 text -> index
inline constexpr USHORT LM_SETTOPINDEX = 0x0302;          // mp1 index -> TRUE
inline constexpr USHORT LM_DELETEITEM = 0x0303;           // mp1 index -> items left
inline constexpr USHORT LM_SELECTITEM = 0x0304;           // mp1 index (LIT_NONE: all), mp2 select -> TRUE
inline constexpr USHORT LM_QUERYSELECTION = 0x0305;       // mp1 LIT_FIRST or the index after -> index
inline constexpr USHORT LM_SETITEMTEXT = 0x0306;          // mp1 index, mp2 text -> TRUE
inline constexpr USHORT LM_QUERYITEMTEXTLENGTH = 0x0307;  // mp1 index -> length, LIT_ERROR
inline constexpr USHORT LM_QUERYITEMTEXT = 0x0308;        // mp1 index | max << 16, mp2 buffer -> length
inline constexpr USHORT LM_SETITEMHANDLE = 0x0309;        // mp1 index, mp2 handle -> TRUE
inline constexpr USHORT LM_QUERYITEMHANDLE = 0x030A;      // mp1 index -> handle
inline constexpr USHORT LM_SETITEMHEIGHT = 0x030B;        // mp1 height in pels -> TRUE
inline constexpr USHORT LM_QUERYTOPINDEX = 0x030C;        // -> index, LIT_NONE when empty
inline constexpr USHORT LM_DELETEALL = 0x030D;            // -> TRUE
inline constexpr USHORT LM_QUERYVIEWCOUNT = 0x030E;       // -> number of whole rows the list shows

inline constexpr SHORT LIT_END = -1;
inline constexpr SHORT LIT_SORTASCENDING = -2;
inline constexpr SHORT LIT_SORTDESCENDING = -3;
inline constexpr SHORT LIT_NONE = -1;
inline constexpr SHORT LIT_FIRST = -1;
inline constexpr SHORT LIT_MEMERROR = -2;
inline constexpr SHORT LIT_ERROR = -3;

// WM_CONTROL notifications to the owner: mp1 low word the list's id, high
// word the code; mp2 the list's handle.
inline constexpr USHORT LN_SELECT = 1;
inline constexpr USHORT LN_SETFOCUS = 2;
inline constexpr USHORT LN_KILLFOCUS = 3;
inline constexpr USHORT LN_SCROLL = 4;
inline constexpr USHORT LN_ENTER = 5;

// Owner drawing. An LS_OWNERDRAW list asks its owner for the item size with
// WM_MEASUREITEM (mp1 the list's id, mp2 the item index; result: height in
// the low word, width in the high word) when it is created and when its item
// height is set (mp2 0: the height of every item and the width of all); one
// with LS_HORZSCROLL also asks for each item's width when the item is
// inserted or its text changes, and scrolls as far as its widest item, and offers every item to the owner with
// WM_DRAWITEM (mp1 the list's id, mp2 an OWNERITEM). The owner returns TRUE when it drew the item: the list then shows
// it selected only when fsState differs from fsStateOld afterwards (set both to 0 to keep the owner's drawing as it
// is). FALSE: the list draws the item itself, in the presentation space as the owner left it (so a font the owner set
// there is used).
struct OWNERITEM {
    HWND hwnd;
    HPS hps;
    USHORT fsState;  // TRUE: the item is selected
    USHORT fsAttribute;
    USHORT fsStateOld;  // FALSE: the item is drawn whole
    USHORT fsAttributeOld;
    RECTL rclItem;  // the item's rectangle in the list's coordinates
    SHORT idItem;   // the item's index
    ULONG hItem;    // the item's handle
};
using POWNERITEM = OWNERITEM*;

// ---------------------------------------------------------------- icons
// A monochrome icon: cx by cy pels, rows from the top, each row ((cx + 7) / 8)
// bytes, most significant bit first. A pel of AND 1 / XOR 0 lets the screen
// show through, AND 0 gives black (XOR 0) or white (XOR 1), AND 1 / XOR 1
// inverts the screen (shown as black where that cannot be done).
struct ICONDEF {
    USHORT cx;
    USHORT cy;
    SHORT xHotspot;
    SHORT yHotspot;
    const BYTE* andMask;
    const BYTE* xorMask;
};
// A frame created with FCF_ICON shows the icon of its resource id; a frame
// without a registered icon has none.
BOOL WinRegisterIconResource(HMODULE hmod, USHORT idRes, const ICONDEF* icon);

// ---------------------------------------------------------------- copying
// Offers a text that the user copied to other programs (on X11 as the
// CLIPBOARD and PRIMARY selections, in UTF-8), from the top-level window of
// hwnd. Lines are separated by line feeds; each line is read as it is drawn
// (UTF-8 when it is UTF-8, else code page 850). FALSE without a window.
BOOL WinSetClipbrdText(HWND hwnd, PCSZ pszText);
