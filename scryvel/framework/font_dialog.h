// The framework's font operations: making a font the client window's font,
// finding a font by face and size, the font list of the client's
// presentation space, and the Set Font dialog with its live preview.
//
// Only bitmap fonts made for the display's font resolution count ("usable"):
// not outline, and of the device resolution of the client's device context.
#pragma once

#include "framework/app_window.h"
#include "pm/pm.h"

// The client's logical font.
inline constexpr LONG MY_FONT_ID = 44;
// Sent to the client after the dialog changed the client font (and after
// Cancel put the old one back), so that the application follows.
inline constexpr USHORT UM_FONTCHANGED = 0x2000;

// The Set Font dialog and its items.
inline constexpr USHORT IDD_FONT = 256;
inline constexpr USHORT DID_FACES = 257;
inline constexpr USHORT DID_SIZES = 258;
inline constexpr USHORT DID_BOLD = 260;
inline constexpr USHORT DID_ITALIC = 261;
inline constexpr USHORT DID_UNDERSCORE = 262;
inline constexpr USHORT DID_STRIKEOUT = 263;

// State of one run of the Set Font dialog.
struct FONTDLG {
    FONTMETRICS* pfmList;  // from QueryFontList, freed after the dialog
    SHORT cFonts;
    char szFacename[FACESIZE];
    SHORT sPointSize;  // whole points
    USHORT fsSel;      // FATTR_SEL_* flags
    APPWIN* win;
    USHORT fReady;  // changes are applied once WM_INITDLG is done
};

// Attributes of a logical font for the font of `fm`, with the selection
// flags `fsSel`: the record both the client font and the list font are made
// from.
void FillFontAttrs(FATTRS* pfat, const FONTMETRICS* fm, USHORT fsSel);

// Every font of the client's presentation space, in GpiQueryFonts order;
// *pcFonts gets the count. Allocated with SafeAlloc; the caller frees it.
FONTMETRICS* QueryFontList(APPWIN* win, SHORT* pcFonts);
// Makes the font of `fm` with `fsSel` the client font; always TRUE.
BOOL SetFontFromMetrics(APPWIN* win, const FONTMETRICS* fm, USHORT fsSel, BOOL fForceOutline);
// The first usable font of the face (any case) and size (tenths of a point)
// becomes the client font; otherwise an information box, and FALSE.
BOOL SetImageFont(APPWIN* win, PCSZ pszFacename, SHORT sPointSize, USHORT fsSel);
// The Change Font command: the dialog, and on Cancel the font of before.
void ChooseFont(APPWIN* win);
MRESULT FontDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
void RegisterFontDialog();
