// Font selection: the client font, finding fonts, and the Set Font dialog.
#include "framework/font_dialog.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "framework/report.h"
#include "framework/scroll.h"

namespace {

// Gives the client window its font, either by face and size or through a dialog that previews each
// choice in the client. Both ways end in SetFontFromMetrics, which builds the logical font,
// selects it and refreshes the metrics and scroll bars. ChooseFont hands a FONTDLG to FontDlgProc,
// which keeps it in the dialog's window words; control turns notifications into a face, a size and
// style flags there, and apply looks for the matching font. The client then hears of the change
// through UM_FONTCHANGED. A dialog not ended with Set puts back the font saved beforehand.
constexpr AssertSite kHorzRes{"src\\CHANGEFO", 24, "DevQueryCaps(win->hdc, CAPS_HORIZONTAL_FONT_RES, 1L, &hres)"};
constexpr AssertSite kVertRes{"src\\CHANGEFO", 25, "DevQueryCaps(win->hdc, CAPS_VERTICAL_FONT_RES , 1L, &vres)"};
constexpr AssertSite kDefaultSet{"src\\CHANGEFO", 49, "GpiSetCharSet( win->hps, 0L )"};
constexpr AssertSite kIdDeleted{"src\\CHANGEFO", 50, "GpiDeleteSetId( win->hps, MY_FONT_ID )"};
constexpr AssertSite kFontMade{"src\\CHANGEFO", 82,
                               "GpiCreateLogFont(win->hps, (PSTR8)\"FontName\", MY_FONT_ID, pfattrs)"};
constexpr AssertSite kFontSet{"src\\CHANGEFO", 83, "GpiSetCharSet( win->hps, MY_FONT_ID )"};
constexpr AssertSite kFontsCounted{"src\\CHANGEFO", 101, "rem != GPI_ALTERROR"};

constexpr USHORT kFattrsSize = sizeof(FATTRS);
constexpr USHORT kMetricsSize = sizeof(FONTMETRICS);
// The font list is one SafeAlloc block: at most this many fonts fit.
constexpr LONG kMaxFonts = 0xFFFF / kMetricsSize;
constexpr SHORT kSizeTextChars = 20;
constexpr USHORT kSelectNotification = 1;  // LN_SELECT of a list, BN_CLICKED of a check box

constexpr ULONG kDialogStyle = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_NOBYTEALIGN | FS_DLGBORDER;
constexpr ULONG kTabStop = WS_TABSTOP | WS_VISIBLE;

// Positions count upwards from the bottom edge: Bold at 58 stands above Strikeout at 25, and the
// push buttons at 3 are lowest.
const DLGITEM kFontItems[] = {
    {WC_LISTBOX, "", kTabStop, 8, 23, 106, 44, DID_FACES},
    {WC_LISTBOX, "", kTabStop, 119, 23, 34, 44, DID_SIZES},
    {WC_STATIC, "Typestyle", SS_GROUPBOX | WS_GROUP | WS_VISIBLE, 158, 23, 79, 54, 259},
    {WC_BUTTON, "Bold", BS_CHECKBOX | kTabStop, 164, 58, 32, 10, DID_BOLD},
    {WC_BUTTON, "Italic", BS_CHECKBOX | kTabStop, 164, 47, 44, 10, DID_ITALIC},
    {WC_BUTTON, "Underscore", BS_CHECKBOX | kTabStop, 164, 36, 67, 10, DID_UNDERSCORE},
    {WC_BUTTON, "Strikeout", BS_CHECKBOX | kTabStop, 164, 25, 58, 10, DID_STRIKEOUT},
    {WC_BUTTON, "~Set", BS_PUSHBUTTON | BS_DEFAULT | kTabStop, 7, 3, 40, 13, DID_OK},
    {WC_BUTTON, "~Cancel", BS_PUSHBUTTON | kTabStop, 63, 3, 40, 13, DID_CANCEL},
    {WC_STATIC, "Typeface", SS_TEXT | WS_GROUP | WS_VISIBLE, 8, 69, 50, 8, 267},
    {WC_STATIC, "Pt Size", SS_TEXT | WS_GROUP | WS_VISIBLE, 120, 69, 36, 8, 268},
};
const DLGTEMPLATE kFontDialog = {kDialogStyle, FCF_TITLEBAR, "Set Font", 21,         27,
                                 242,          80,           850,        kFontItems, std::size(kFontItems)};

// The check boxes and the selection flag each one stands for.
struct StyleBox {
    USHORT id;
    USHORT flag;
};
// This table drives both the initial check marks and the toggling in control, so a further style
// needs a row here and a check box in kFontItems.
constexpr StyleBox kStyleBoxes[] = {
    {DID_BOLD, FATTR_SEL_BOLD},
    {DID_ITALIC, FATTR_SEL_ITALIC},
    {DID_UNDERSCORE, FATTR_SEL_UNDERSCORE},
    {DID_STRIKEOUT, FATTR_SEL_STRIKEOUT},
};

struct Resolution {
    LONG hres = 0;
    LONG vres = 0;
};

Resolution font_resolution(APPWIN* win) {
    Resolution r;
    Check(DevQueryCaps(win->hdc, CAPS_HORIZONTAL_FONT_RES, 1, &r.hres) != FALSE, kHorzRes);
    Check(DevQueryCaps(win->hdc, CAPS_VERTICAL_FONT_RES, 1, &r.vres) != FALSE, kVertRes);
    return r;
}

// The device values are LONG and the font's are SHORT, so the low 16 bits are compared. On a 96 by
// 96 device a bitmap font made for 96 by 96 passes, while one made for 120 by 120 or an outline
// font does not.
bool usable(const FONTMETRICS& fm, const Resolution& r) {
    return (fm.fsDefn & FM_DEFN_OUTLINE) == 0 && fm.sXDeviceRes == static_cast<SHORT>(LOUSHORT(r.hres)) &&
           fm.sYDeviceRes == static_cast<SHORT>(LOUSHORT(r.vres));
}

FONTDLG* dialog_state(HWND hwnd) { return static_cast<FONTDLG*>(WinQueryWindowPtr(hwnd, QWL_USER)); }

// The dialog's face and point size become the client font; without a font
// of that size, the last font of the face in list order is taken.
void apply(FONTDLG* fd) {
    const Resolution r = font_resolution(fd->win);
    // The first pass looks for the exact size and remembers the last size of the face; the second
    // pass then finds that one. With sizes 8, 10 and 12 and a request for 9, the first pass ends
    // with last = 120, sPointSize becomes 12, and the second pass sets the 12 point font.
    for (int pass = 0; pass < 2; ++pass) {
        SHORT last = -1;
        for (SHORT i = 0; i < fd->cFonts; ++i) {
            const FONTMETRICS& fm = fd->pfmList[i];
            if (!usable(fm, r) || strcasecmp(fm.szFacename, fd->szFacename) != 0) continue;
            // Metrics hold tenths of a point and the dialog whole points, so the fraction is
            // dropped: 105 counts as 10.
            if (fm.sNominalPointSize / 10 == fd->sPointSize) {
                SetFontFromMetrics(fd->win, &fm, fd->fsSel, FALSE);
                return;
            }
            last = fm.sNominalPointSize;
        }
        // No usable font has this face, so the client keeps the font it has.
        if (last <= 0) return;
        fd->sPointSize = static_cast<SHORT>(last / 10);
    }
}

// Faces of the usable fonts, sorted; the client font's face selected.
void fill_faces(HWND hwnd, FONTDLG* fd) {
    // The list has to be in fd before a face is selected below, because fill_sizes and apply
    // search it. ChooseFont frees it after the dialog.
    fd->pfmList = QueryFontList(fd->win, &fd->cFonts);
    const Resolution r = font_resolution(fd->win);
    const HWND faces = WinWindowFromID(hwnd, DID_FACES);
    char previous[FACESIZE] = "";
    for (SHORT i = 0; i < fd->cFonts; ++i) {
        const FONTMETRICS& fm = fd->pfmList[i];
        // Only the face entered last is compared, so this relies on the fonts of one face
        // following each other in the list.
        if (!usable(fm, r) || std::strcmp(fm.szFacename, previous) == 0) continue;
        std::memcpy(previous, fm.szFacename, FACESIZE);
        previous[FACESIZE - 1] = '\0';
        // The list box sorts, so the index of the new item is known only from the reply.
        const SHORT at = static_cast<SHORT>(SHORT1FROMMR(
            WinSendMsg(faces, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_SORTASCENDING)), MPFROMP(previous))));
        // Selecting the face makes the list box send a notification back to the dialog. That runs
        // control and fill_sizes, which is how szFacename gets its first value.
        if (std::strcmp(previous, fd->win->pfm->szFacename) == 0)
            WinSendMsg(faces, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(at)), MPFROMSHORT(TRUE));
    }
}

// The sizes of the selected face, in list order; the client font's selected.
void fill_sizes(HWND hwnd, FONTDLG* fd) {
    const HWND faces = WinWindowFromID(hwnd, DID_FACES);
    const SHORT sel = static_cast<SHORT>(
        SHORT1FROMMR(WinSendMsg(faces, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), nullptr)));
    // An empty selection reads as -1 after the cast to SHORT; the face and the sizes shown then
    // stay as they are.
    if (sel < 0) return;
    // The name goes straight into fd->szFacename, the face that apply searches for.
    WinSendMsg(faces, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(sel), FACESIZE), MPFROMP(fd->szFacename));
    const Resolution r = font_resolution(fd->win);
    const HWND sizes = WinWindowFromID(hwnd, DID_SIZES);
    WinSendMsg(sizes, LM_DELETEALL, nullptr, nullptr);
    for (SHORT i = 0; i < fd->cFonts; ++i) {
        const FONTMETRICS& fm = fd->pfmList[i];
        if (!usable(fm, r) || std::strcmp(fm.szFacename, fd->szFacename) != 0) continue;
        char text[8];
        // The width of 3 lines the numbers up: 80 tenths give "  8" and 120 give " 12". take_size
        // reads the text back with atoi, which skips the leading blanks.
        std::snprintf(text, sizeof text, "%3d", fm.sNominalPointSize / 10);
        const SHORT at = static_cast<SHORT>(
            SHORT1FROMMR(WinSendMsg(sizes, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(text))));
        // Here the full tenths must agree. If the new face lacks the client font's size, nothing
        // is selected, sPointSize keeps its value, and apply falls back to a size the face has.
        if (fm.sNominalPointSize == fd->win->pfm->sNominalPointSize)
            WinSendMsg(sizes, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(at)), MPFROMSHORT(TRUE));
    }
}

// The size list's selection: TRUE when it is a new point size.
bool take_size(HWND hwnd, FONTDLG* fd) {
    const HWND sizes = WinWindowFromID(hwnd, DID_SIZES);
    const SHORT sel = static_cast<SHORT>(
        SHORT1FROMMR(WinSendMsg(sizes, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), nullptr)));
    char text[kSizeTextChars + 1] = "";
    if (sel >= 0)
        WinSendMsg(sizes, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(sel), sizeof text), MPFROMP(text));
    const auto points = static_cast<SHORT>(std::atoi(text));
    // An unchanged size is reported as no change, so control does not build the font again, for
    // instance when fill_sizes selects the size already in use.
    if (points == fd->sPointSize) return false;
    fd->sPointSize = points;
    return true;
}

MRESULT control(HWND hwnd, FONTDLG* fd, USHORT id, USHORT code) {
    bool changed = code == kSelectNotification;
    if (changed) {
        switch (id) {
            // A chosen face counts as a change without further test. fill_sizes has to run before
            // apply, since it stores the face name.
            case DID_FACES: fill_sizes(hwnd, fd); break;
            case DID_SIZES: changed = take_size(hwnd, fd); break;
            default: {
                changed = false;
                for (const StyleBox& box : kStyleBoxes) {
                    if (box.id != id) continue;
                    // A BS_CHECKBOX button does not change its own mark, so the flag is toggled
                    // here and the mark set from it. Two clicks on Bold set the flag and clear it
                    // again.
                    fd->fsSel ^= box.flag;
                    WinSendDlgItemMsg(hwnd, box.id, BM_SETCHECK, MPFROMSHORT((fd->fsSel & box.flag) ? 1 : 0), nullptr);
                    changed = true;
                }
                break;
            }
        }
    }
    // While WM_INITDLG fills the lists, fReady is 0 and notifications only record the face and
    // size; the font is then applied once at the end.
    if (changed && fd->fReady) {
        apply(fd);
        // The message is sent, not posted, and only after apply, so the client handles it with the
        // new metrics already in its record.
        WinSendMsg(fd->win->hwndClient, UM_FONTCHANGED, nullptr, nullptr);
    }
    return nullptr;
}

}  // namespace

void FillFontAttrs(FATTRS* pfat, const FONTMETRICS* fm, USHORT fsSel) {
    std::memset(pfat, 0, sizeof *pfat);
    pfat->usRecordLength = kFattrsSize;
    pfat->fsSelection = fsSel;
    // The match number ties the request to this very font, where face and size alone would leave
    // GPI to choose.
    pfat->lMatch = fm->lMatch;
    std::memcpy(pfat->szFacename, fm->szFacename, FACESIZE);
    pfat->szFacename[FACESIZE - 1] = '\0';
    pfat->idRegistry = fm->idRegistry;
    pfat->usCodePage = fm->usCodePage;
    pfat->lMaxBaselineExt = fm->lMaxBaselineExt;
    pfat->lAveCharWidth = fm->lAveCharWidth;
    // A fixed-pitch font keeps only the fixed flag; for other fonts the type bits are copied
    // unchanged.
    pfat->fsType = (fm->fsType & FM_TYPE_FIXED) ? FATTR_TYPE_FIXED : fm->fsType;
    // This is the setting for bitmap fonts; SetFontFromMetrics replaces it when it makes an
    // outline font.
    pfat->fsFontUse = FATTR_FONTUSE_NOMIX;
}

FONTMETRICS* QueryFontList(APPWIN* win, SHORT* pcFonts) {
    LONG none = 0;
    // Asking for 0 fonts returns how many were left out, which is the total: with 60 fonts, rem is
    // 60.
    const LONG rem = GpiQueryFonts(win->hps, QF_PUBLIC | QF_PRIVATE, nullptr, &none, 0, nullptr);
    Check(rem != GPI_ALTERROR, kFontsCounted);
    // SafeAlloc takes a USHORT, so the count is cut to what fits in 65535 bytes; otherwise the
    // size passed below would wrap around.
    LONG wanted = rem > 0 ? std::min(rem, kMaxFonts) : 0;
    // With no fonts this still yields a block, so the caller can free the result without a test. A
    // failed second query likewise returns the block, with a count of 0.
    auto* list = static_cast<FONTMETRICS*>(SafeAlloc(static_cast<USHORT>(wanted * kMetricsSize)));
    if (wanted > 0 &&
        GpiQueryFonts(win->hps, QF_PUBLIC | QF_PRIVATE, nullptr, &wanted, kMetricsSize, list) == GPI_ALTERROR)
        wanted = 0;
    *pcFonts = static_cast<SHORT>(wanted);
    return list;
}

BOOL SetFontFromMetrics(APPWIN* win, const FONTMETRICS* fm, USHORT fsSel, BOOL fForceOutline) {
    auto* pfattrs = static_cast<FATTRS*>(SafeAlloc(kFattrsSize));
    // The same id is used again for each font. The old font must be deselected before its id can
    // be deleted, and on the first call there is none to delete.
    if (win->fFontMade) {
        Check(GpiSetCharSet(win->hps, LCID_DEFAULT) != FALSE, kDefaultSet);
        Check(GpiDeleteSetId(win->hps, MY_FONT_ID) != FALSE, kIdDeleted);
    } else {
        win->fFontMade = TRUE;
    }
    FillFontAttrs(pfattrs, fm, fsSel);
    win->fsSel = fsSel;
    if (fForceOutline || (fm->fsDefn & FM_DEFN_OUTLINE)) {
        pfattrs->fsFontUse = FATTR_FONTUSE_OUTLINE;
        // An outline font is scaled to the character box, which mode 2 makes GPI follow. The box
        // takes the width and height from the metrics as fixed-point numbers: a width of 8 becomes
        // 8.0, or 0x00080000.
        GpiSetCharMode(win->hps, CM_MODE2);
        SIZEF box{MAKEFIXED(static_cast<SHORT>(fm->lAveCharWidth), 0),
                  MAKEFIXED(static_cast<SHORT>(fm->lMaxBaselineExt), 0)};
        GpiSetCharBox(win->hps, &box);
        win->fOutline = 1;
    } else {
        win->fOutline = 0;
        // In mode 1 a bitmap font ignores the character box, so a box left over from an outline
        // font does no harm.
        GpiSetCharMode(win->hps, CM_MODE1);
    }
    Check(GpiCreateLogFont(win->hps, const_cast<PSTR8>("FontName"), MY_FONT_ID, pfattrs) != GPI_ERROR, kFontMade);
    Check(GpiSetCharSet(win->hps, MY_FONT_ID) != FALSE, kFontSet);
    // The metrics come from the selected font, so this follows GpiSetCharSet; the scroll bars come
    // after it because the line and column counts have changed.
    QueryCharMetrics(win);
    SetVScroll(win, win->vScrollPos, win->maxrec);
    SetHScroll(win, win->hScrollPos, win->maxlen);
    SafeFree(pfattrs);
    return TRUE;
}

BOOL SetImageFont(APPWIN* win, PCSZ pszFacename, SHORT sPointSize, USHORT fsSel) {
    SHORT count = 0;
    FONTMETRICS* list = QueryFontList(win, &count);
    const Resolution r = font_resolution(win);
    BOOL found = FALSE;
    for (SHORT i = 0; i < count && !found; ++i) {
        const FONTMETRICS& fm = list[i];
        // The size is compared in tenths, more strictly than in the dialog: a request for 100 does
        // not accept a font of 105.
        if (usable(fm, r) && strcasecmp(fm.szFacename, pszFacename) == 0 && fm.sNominalPointSize == sPointSize) {
            SetFontFromMetrics(win, &fm, fsSel, FALSE);
            found = TRUE;
        }
    }
    // fm points into this block, so it is freed only after SetFontFromMetrics has used it.
    SafeFree(list);
    if (!found) InfoBox(win, "SetImageFont(): %dpt %s font not found", sPointSize / 10, pszFacename);
    return found;
}

// The module handle and id must be the pair ChooseFont gives to WinDlgBox, and the registration
// has to come before that call.
void RegisterFontDialog() { WinRegisterDlgResource(NULLHANDLE, IDD_FONT, &kFontDialog); }

void ChooseFont(APPWIN* win) {
    auto* fd = static_cast<FONTDLG*>(SafeAlloc(sizeof(FONTDLG)));
    // The zeros are needed: fReady must start at 0 to hold back the preview, and a null pfmList
    // means there is no list to free.
    std::memset(fd, 0, sizeof *fd);
    fd->win = win;
    fd->fsSel = win->fsSel;
    auto* kept = static_cast<FONTMETRICS*>(SafeAlloc(kMetricsSize));
    // A copy is needed because QueryCharMetrics overwrites win->pfm with the metrics of each font
    // previewed. The style flags are saved for the same reason.
    std::memcpy(kept, win->pfm, kMetricsSize);
    const USHORT kept_sel = win->fsSel;
    RegisterFontDialog();
    const USHORT result = WinDlgBox(HWND_DESKTOP, win->hwndFrame, FontDlgProc, NULLHANDLE, IDD_FONT, fd);
    if (fd->pfmList != nullptr) SafeFree(fd->pfmList);
    SafeFree(fd);
    // Any result but TRUE restores the font, so this also covers a dialog that could not be run.
    // The old font is set even if the user changed nothing, since WM_INITDLG already applies one.
    if (result != TRUE) {
        SetFontFromMetrics(win, kept, kept_sel, FALSE);
        WinSendMsg(win->hwndClient, UM_FONTCHANGED, nullptr, nullptr);
    }
    SafeFree(kept);
}

MRESULT FontDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG: {
            auto* fd = static_cast<FONTDLG*>(PVOIDFROMMP(mp2));
            // The pointer must be stored before fill_faces, whose selections send WM_CONTROL back
            // here; without it those notifications would be dropped.
            WinSetWindowPtr(hwnd, QWL_USER, fd);
            fill_faces(hwnd, fd);
            // This relies on the face and size that the notifications during fill_faces have
            // recorded.
            apply(fd);
            fd->fReady = TRUE;
            for (const StyleBox& box : kStyleBoxes)
                WinSendDlgItemMsg(hwnd, box.id, BM_SETCHECK, MPFROMSHORT((fd->fsSel & box.flag) ? 1 : 0), nullptr);
            // FALSE tells PM that the focus was not moved, so it goes to the default item.
            return MRFROMSHORT(FALSE);
        }
        case WM_CONTROL:
            if (FONTDLG* fd = dialog_state(hwnd)) return control(hwnd, fd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
            return nullptr;
        case WM_COMMAND:
            // Only push buttons are handled here; commands from other sources get the default
            // dialog processing.
            if (SHORT1FROMMP(mp2) != CMDSRC_PUSHBUTTON) return WinDefDlgProc(hwnd, msg, mp1, mp2);
            // TRUE is the result that makes ChooseFont keep the previewed font.
            if (SHORT1FROMMP(mp1) == DID_OK) WinDismissDlg(hwnd, TRUE);
            else if (SHORT1FROMMP(mp1) == DID_CANCEL) WinDismissDlg(hwnd, FALSE);
            return nullptr;
        default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}
