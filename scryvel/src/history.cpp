// The history in the owner-drawn list box: adding and bounding lines,
// following the newest line or keeping the view while the user reads back,
// measuring and drawing items, the list's font, copying and finding lines.
#include "scryvel/history.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "pm/display_text.h"

#include "framework/font_dialog.h"
#include "framework/report.h"

namespace {

constexpr USHORT kMarkedHandle = 1;
constexpr char kListFontName[] = "FontName";
constexpr const char* kReadBackStatus = "%s   [%lu new lines below; End follows]";

bool is_marked(const char* text) { return text[0] == '!'; }

USHORT item_count(HWND list) { return SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, nullptr, nullptr)); }

// The view shows the newest line (or the list is empty).
bool at_newest(HWND list) {
    const USHORT count = item_count(list);
    if (count == 0) return true;
    const USHORT top = SHORT1FROMMR(WinSendMsg(list, LM_QUERYTOPINDEX, nullptr, nullptr));
    const USHORT rows = SHORT1FROMMR(WinSendMsg(list, LM_QUERYVIEWCOUNT, nullptr, nullptr));
    return static_cast<ULONG>(top) + rows >= count;
}

std::string item_text(HWND list, SHORT index) {
    const USHORT length =
        SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(static_cast<USHORT>(index)), nullptr));
    if (length == static_cast<USHORT>(LIT_ERROR)) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(index), static_cast<USHORT>(length + 1)),
               MPFROMP(text.data()));
    text.resize(length);
    return text;
}

// A text as the comparisons of Find see it: its characters as they are
// drawn (a UTF-8 line as UTF-8, any other as code page 850, like the typed
// text in its entry field), case folded.
std::u32string folded(std::string_view text) {
    std::u32string characters = pm::text::shown_characters(text);
    for (char32_t& c : characters) c = pm::text::fold_case(c);
    return characters;
}

}  // namespace

void AddHistoryLine(SNOOP* psn, const char* text) {
    const HWND list = psn->hwndList;
    // Scrolled away from the newest line, the user reads back: the view
    // stays, and the status line counts what arrives meanwhile.
    const bool follow = at_newest(list);
    const SHORT i = static_cast<SHORT>(
        SHORT1FROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(text))));
    WinSendMsg(list, LM_SETITEMHANDLE, MPFROMSHORT(static_cast<USHORT>(i)),
               MPFROMLONG(is_marked(text) ? kMarkedHandle : 0));
    if (follow) {
        WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(static_cast<USHORT>(i)), nullptr);
    } else {
        psn->fReadBack = TRUE;
        ++psn->cNewLines;
    }
    // The bound: the oldest lines go. A list that will not shrink (no list
    // at all) must not keep this loop going.
    USHORT left = item_count(list);
    while (left > psn->usHistory) {
        const USHORT now = SHORT1FROMMR(WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(0), nullptr));
        if (now >= left) break;
        left = now;
    }
    if (!follow) ShowStatus(psn);
}

void HistoryScrolled(SNOOP* psn) {
    if (psn->hwndList == NULLHANDLE || !psn->fReadBack || !at_newest(psn->hwndList)) return;
    psn->fReadBack = FALSE;
    psn->cNewLines = 0;
    ShowStatus(psn);
}

void ShowStatus(SNOOP* psn) {
    if (!psn->fReadBack || psn->cNewLines == 0) {
        WinSetWindowText(psn->hwndStatus, psn->szStatus);
        return;
    }
    char text[sizeof psn->szStatus + 64];
    std::snprintf(text, sizeof text, kReadBackStatus, psn->szStatus, static_cast<unsigned long>(psn->cNewLines));
    WinSetWindowText(psn->hwndStatus, text);
}

void CopySelectedLines(APPWIN* win) {
    SNOOP* psn = static_cast<SNOOP*>(win->pUser);
    std::string copied;
    bool any = false;
    for (SHORT i = static_cast<SHORT>(LIT_FIRST);;) {
        i = static_cast<SHORT>(
            SHORT1FROMMR(WinSendMsg(psn->hwndList, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(i)), nullptr)));
        if (i == LIT_NONE) break;
        if (any) copied += '\n';
        copied += item_text(psn->hwndList, i);
        any = true;
    }
    if (any) WinSetClipbrdText(win->hwndFrame, copied.c_str());
}

SHORT FindHistoryLine(SNOOP* psn, const char* text, SHORT from) {
    const HWND list = psn->hwndList;
    const SHORT count = static_cast<SHORT>(item_count(list));
    if (text == nullptr || *text == '\0' || count == 0) return LIT_NONE;
    const SHORT start = from == LIT_END || from > count ? count : from;
    const std::u32string wanted = folded(text);
    for (SHORT k = 1; k <= count; ++k) {
        const SHORT i = static_cast<SHORT>(((start - k) % count + count) % count);
        if (folded(item_text(list, i)).find(wanted) == std::u32string::npos) continue;
        WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_NONE)), MPFROMSHORT(FALSE));
        WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(i)), MPFROMSHORT(TRUE));
        // Shown in the view, a few lines below its top where there are.
        const USHORT rows = SHORT1FROMMR(WinSendMsg(list, LM_QUERYVIEWCOUNT, nullptr, nullptr));
        const USHORT top = SHORT1FROMMR(WinSendMsg(list, LM_QUERYTOPINDEX, nullptr, nullptr));
        if (i < static_cast<SHORT>(top) || i >= static_cast<SHORT>(top + rows))
            WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(static_cast<USHORT>(std::max(0, i - rows / 2))), nullptr);
        return i;
    }
    return LIT_NONE;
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
    // A selected marked line gets the list's selection colours, so that
    // what will be copied can be seen.
    item->fsStateOld = FALSE;
    return MRFROMSHORT(TRUE);
}

MRESULT MeasureHistoryItem(APPWIN* win, SHORT index) {
    SNOOP* psn = static_cast<SNOOP*>(win->pUser);
    if (psn == nullptr || psn->pfatList == nullptr) return nullptr;
    const USHORT height = LOUSHORT(static_cast<ULONG>(win->pfm->lMaxBaselineExt));
    // The width of the item's own text in the list font (the client's font),
    // so that the list scrolls as far as its longest line.
    USHORT width = 0;
    if (psn->hwndList != NULLHANDLE && index >= 0 && index < static_cast<SHORT>(item_count(psn->hwndList))) {
        const std::string text = item_text(psn->hwndList, index);
        POINTL box[TXTBOX_COUNT] = {};
        if (GpiQueryTextBox(win->hps, static_cast<LONG>(text.size()), text.c_str(), TXTBOX_COUNT, box))
            width = static_cast<USHORT>(std::clamp<LONG>(box[TXTBOX_CONCAT].x, 0, 0xFFFF));
    }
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
