// The history in the owner-drawn list box: adding and bounding lines,
// measuring and drawing items, and the list's font.
#include "history.h"

#include <cstring>

#include "report.h"

namespace {

constexpr USHORT kMarkedHandle = 1;
// Every item is reported this many average characters wide.
constexpr USHORT kItemColumns = 255;
constexpr char kListFontName[] = "FontName";

bool is_marked(const char* text) { return text[0] == '!'; }

}  // namespace

void AddHistoryLine(SNOOP* psn, const char* text) {
    const HWND list = psn->hwndList;
    const SHORT i = static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(text))));
    WinSendMsg(list, LM_SETITEMHANDLE, MPFROMSHORT(static_cast<USHORT>(i)), MPFROMLONG(is_marked(text) ? kMarkedHandle : 0));
    WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(static_cast<USHORT>(i)), nullptr);
    // The bound: the oldest lines go. A list that will not shrink (no list
    // at all) must not keep this loop going.
    USHORT left = SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, nullptr, nullptr));
    while (left > psn->usHistory) {
        const USHORT now = SHORT1FROMMR(WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(0), nullptr));
        if (now >= left) break;
        left = now;
    }
}

MRESULT DrawHistoryItem(APPWIN* win, OWNERITEM* item) {
    SNOOP* psn = static_cast<SNOOP*>(win->pUser);
    // Every item, marked or not, is drawn in the list font.
    if (GpiQueryCharSet(item->hps) != MY_LISTFONT_ID) {
        GpiCreateLogFont(item->hps, const_cast<PSTR8>(kListFontName), MY_LISTFONT_ID, psn->pfatList);
        GpiSetCharSet(item->hps, MY_LISTFONT_ID);
    }
    if (item->hItem != kMarkedHandle) return MRFROMSHORT(FALSE);
    const USHORT length = SHORT1FROMMR(
        WinSendMsg(psn->hwndList, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(static_cast<USHORT>(item->idItem)), nullptr));
    if (length != 0 && length != static_cast<USHORT>(LIT_ERROR)) {
        char* text = static_cast<char*>(SafeAlloc(static_cast<USHORT>(length + 1)));
        WinSendMsg(psn->hwndList, LM_QUERYITEMTEXT,
                   MPFROM2SHORT(static_cast<USHORT>(item->idItem), static_cast<USHORT>(length + 1)), MPFROMP(text));
        WinDrawText(item->hps, static_cast<SHORT>(length), text, &item->rclItem, CLR_RED, CLR_CYAN,
                    DT_LEFT | DT_TOP | DT_ERASERECT);
        SafeFree(text);
    }
    // Selected or not, a marked line looks the same.
    item->fsState = FALSE;
    item->fsStateOld = FALSE;
    return MRFROMSHORT(TRUE);
}

MRESULT MeasureHistoryItem(APPWIN* win) {
    SNOOP* psn = static_cast<SNOOP*>(win->pUser);
    if (psn == nullptr || psn->pfatList == nullptr) return nullptr;
    const USHORT height = LOUSHORT(static_cast<ULONG>(win->pfm->lMaxBaselineExt));
    if (RunningOnOs2v11()) return MRFROMLONG(static_cast<ULONG>(win->pfm->lMaxBaselineExt));
    const USHORT width = static_cast<USHORT>(kItemColumns * LOUSHORT(static_cast<ULONG>(win->pfm->lAveCharWidth)));
    return MRFROM2SHORT(height, width);
}

void BuildListFont(APPWIN* win) {
    SNOOP* psn = static_cast<SNOOP*>(win->pUser);
    if (psn->pfatList == nullptr) psn->pfatList = static_cast<FATTRS*>(SafeAlloc(sizeof(FATTRS)));
    FATTRS* fat = psn->pfatList;
    const FONTMETRICS* pfm = win->pfm;
    FillFontAttrs(fat, pfm, win->fsSel);
    if (psn->hwndList != NULLHANDLE) {
        WinSendMsg(psn->hwndList, LM_SETITEMHEIGHT, MPFROMLONG(static_cast<ULONG>(pfm->lMaxBaselineExt)), nullptr);
        WinInvalidateRect(psn->hwndList, nullptr, FALSE);
    }
}
