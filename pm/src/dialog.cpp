// The dialog manager: templates, loading a dialog and its items, the modal
// loop, dismissing, the default dialog procedure with the keyboard interface
// of dialogs, and the item helpers.
#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "controls.h"

namespace pm::core {
namespace {

// What the manager keeps for one dialog, found by its frame's handle. WinLoadDlg creates the
// entry; it goes when the frame gets WM_DESTROY, or at the latest at the end of WinProcessDlg.
// Code that lets the application run must look it up again afterwards.
struct DialogState {
    PFNWP proc = nullptr;        // the application's dialog procedure
    PFNWP frame_proc = nullptr;  // the frame class's procedure, for the defaults
    const DLGTEMPLATE* tmpl = nullptr;
    HWND owner = NULLHANDLE;
    HWND initial_focus = NULLHANDLE;
    bool focus_set = false;  // WM_INITDLG set the focus itself
    bool dismissed = false;
    USHORT result = 0;
    std::vector<HWND> items;  // table order
};

// A std::map keeps its entries in place when others are added, so a reference to one dialog's
// state survives the loading of another dialog. Erasing the entry itself ends that.
std::map<HWND, DialogState>& dialogs() {
    static std::map<HWND, DialogState> d;
    return d;
}

// Holds the caller's pointers, not copies, so a registered template and its item table must stay
// alive while dialogs can be loaded or run from it.
std::map<std::pair<HMODULE, USHORT>, const DLGTEMPLATE*>& templates() {
    static std::map<std::pair<HMODULE, USHORT>, const DLGTEMPLATE*> t;
    return t;
}

DialogState* state_of(HWND hwnd) {
    auto it = dialogs().find(hwnd);
    return it == dialogs().end() ? nullptr : &it->second;
}

// Dialog units of the system font.
int pels_x(int units) { return (units * core()->backend->system_font().ave_char_width + 2) / 4; }
int pels_y(int units) { return (units * system_font_height() + 4) / 8; }
// Adding half the divisor rounds to the nearest unit: with characters 8 pels wide, 21 pels give
// (84 + 4) / 8 = 11 units. The lower bound of 1 keeps a font without a width from dividing by
// zero.
int units_x(int pels) {
    const int w = std::max(1, core()->backend->system_font().ave_char_width);
    return (pels * 4 + w / 2) / w;
}
int units_y(int pels) {
    const int h = std::max(1, system_font_height());
    return (pels * 8 + h / 2) / h;
}

bool is_static(const Window* w) { return is_class(w, WC_STATIC); }

// Accepts null, so the handle of an item that no longer exists can be passed through find() and is
// skipped. Looks at the item's own style bits, not at its ancestors'.
bool can_focus(const Window* w) {
    return w != nullptr && !is_static(w) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

// The procedure put in front of the frame class's own. Without a state, the message goes straight
// to the frame.
MRESULT dialog_window_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    DialogState* s = state_of(hwnd);
    if (s == nullptr) return frame_proc(hwnd, msg, mp1, mp2);
    const MRESULT r = s->proc(hwnd, msg, mp1, mp2);
    // Erased only after the application's procedure has run, so that WinDefDlgProc still finds the
    // state while WM_DESTROY is handled.
    if (msg == WM_DESTROY) dialogs().erase(hwnd);
    return r;
}

// The item of the dialog that holds the focus (the focus window or its
// ancestor among the items); -1 when the focus is elsewhere.
int focus_index(const DialogState& s) {
    for (Window* f = find(core()->focus); f != nullptr && f->handle != HWND_DESKTOP; f = find(f->parent)) {
        auto it = std::find(s.items.begin(), s.items.end(), f->handle);
        if (it != s.items.end()) return static_cast<int>(it - s.items.begin());
    }
    return -1;
}

// The next item from `from` in direction `step` (wrapping) that passes `ok`.
template <typename Pred>
int next_item(const DialogState& s, int from, int step, int lo, int hi, Pred ok) {
    // Tries each index of [lo, hi) once, ending with `from` itself, and gives -1 if none passes.
    // The second "+ n" is for steps backwards, where % is negative: with lo 0, n 5 and from 0,
    // step -1 gives (-1 + 5) % 5 = 4.
    const int n = hi - lo;
    if (n <= 0) return -1;
    int i = from;
    for (int k = 0; k < n; ++k) {
        i = lo + ((i - lo + step) % n + n) % n;
        if (ok(find(s.items[static_cast<std::size_t>(i)]))) return i;
    }
    return -1;
}

// A negative index, the answer of next_item when nothing fits, leaves the focus where it is.
void focus_item(const DialogState& s, int i) {
    if (i >= 0) WinSetFocus(HWND_DESKTOP, s.items[static_cast<std::size_t>(i)]);
}

void tab(const DialogState& s, int step) {
    const int from = focus_index(s);
    const int n = static_cast<int>(s.items.size());
    // With the focus on no item, the search starts at the far end, so that the first step lands on
    // item 0 going forwards and on the last item going backwards.
    focus_item(s, next_item(s, from < 0 ? (step > 0 ? n - 1 : 0) : from, step, 0, n,
                            [](const Window* w) { return can_focus(w) && (w->style & WS_TABSTOP); }));
}

// Cursor keys move within the group of the focus item.
void arrow(const DialogState& s, int step) {
    const int at = focus_index(s);
    if (at < 0) return;
    // A group runs from an item with WS_GROUP up to the one before the next such item. With the
    // style on items 0 and 3 of 6 and the focus on 4, lo becomes 3 and hi 6, so the keys wrap
    // within 3 to 5.
    int lo = at;
    while (lo > 0 && !(find(s.items[static_cast<std::size_t>(lo)])->style & WS_GROUP)) --lo;
    int hi = at + 1;
    const int n = static_cast<int>(s.items.size());
    while (hi < n && !(find(s.items[static_cast<std::size_t>(hi)])->style & WS_GROUP)) ++hi;
    focus_item(s, next_item(s, at, step, lo, hi, can_focus));
}

// A focused push button of this dialog wins over the default one. Returns false if there is
// neither, and the key then counts as unused.
bool enter(const DialogState& s) {
    Window* f = find(core()->focus);
    if (is_push_button(f) && std::find(s.items.begin(), s.items.end(), f->handle) != s.items.end()) {
        press_button(f);
        return true;
    }
    for (HWND h : s.items) {
        Window* w = find(h);
        if (is_push_button(w) && (w->style & BS_DEFAULT) && can_focus(w)) {
            press_button(w);
            return true;
        }
    }
    return false;
}

// The lower-cased character after the first "~", so "E~xit" gives 'x'; 0 without a "~" or with
// nothing after it. The cast to unsigned char is needed because tolower is undefined for negative
// char values.
char mnemonic_of(const std::string& text) {
    const auto at = text.find('~');
    if (at == std::string::npos || at + 1 >= text.size()) return 0;
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 1])));
}

bool mnemonic(const DialogState& s, char ch) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (std::size_t i = 0; i < s.items.size(); ++i) {
        Window* w = find(s.items[i]);
        // Only labels and buttons have mnemonics; a "~" in an entry field's
        // text is just text.
        if (w == nullptr || !(is_static(w) || is_class(w, WC_BUTTON)) || mnemonic_of(w->text) != c) continue;
        if (is_static(w)) {
            // A label: the item after it takes the focus.
            focus_item(s, next_item(s, static_cast<int>(i), 1, 0, static_cast<int>(s.items.size()), can_focus));
            // The key counts as used even if no item could take the focus.
            return true;
        }
        // A hidden or disabled button is passed over, so a later item with the same letter still
        // gets its turn.
        if (!can_focus(w)) continue;
        WinSetFocus(HWND_DESKTOP, w->handle);
        if (is_class(w, WC_BUTTON)) press_button(w);
        return true;
    }
    return false;
}

// Returns whether the key was used, which WinDefDlgProc hands back as the answer to WM_CHAR.
// Releases are turned away first, so that one keystroke acts once.
bool dialog_key(HWND hwnd, DialogState& s, USHORT fs, USHORT ch, USHORT vkey) {
    if (fs & KC_KEYUP) return false;
    switch (vkey) {
        case VK_TAB: tab(s, 1); return true;
        case VK_BACKTAB: tab(s, -1); return true;
        case VK_UP:
        case VK_LEFT: arrow(s, -1); return true;
        case VK_DOWN:
        case VK_RIGHT: arrow(s, 1); return true;
        case VK_NEWLINE:
        case VK_ENTER: return enter(s);
        case VK_ESC:
            // Posted as the command of a cancel button, so the application's procedure sees Esc
            // and may handle it before the default dismisses the dialog.
            WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
            return true;
        default: break;
    }
    if ((fs & KC_CHAR) && ch > ' ' && !(fs & KC_CTRL)) {
        // In an entry field a plain letter is typing, so a mnemonic needs Alt there; elsewhere the
        // letter alone will do.
        const bool in_entry = is_class(find(core()->focus), WC_ENTRYFIELD);
        if ((fs & KC_ALT) || !in_entry) return mnemonic(s, static_cast<char>(ch));
    }
    return false;
}

void paint_dialog(HWND hwnd) {
    Window* w = find(hwnd);
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
    RECTL all{0, 0, w->cx, w->cy};
    WinFillRect(hps, &all, CLR_PALEGRAY);
    if (w->style & FS_DLGBORDER) {
        draw_outline(hps, all, CLR_DARKGRAY, 2);
        // The white line starts where the two pels of dark gray end, so the two outlines do not
        // overlap.
        RECTL inner{2, 2, w->cx - 2, w->cy - 2};
        draw_outline(hps, inner, CLR_WHITE);
    }
    WinEndPaint(hps);
}

// Input that belongs to windows other than the running dialog's.
bool outside_input(HWND dlg, const QMSG& q) {
    // A WM_COMMAND counts as input only when it comes from a menu or an accelerator. Paint
    // messages, timers and a button's command for other windows still pass, so those windows go on
    // working behind the dialog.
    const bool input =
        q.msg == WM_CHAR || q.msg == WM_CLOSE || (q.msg >= WM_MOUSEMOVE && q.msg <= WM_BUTTON3UP) ||
        (q.msg == WM_COMMAND && (SHORT1FROMMP(q.mp2) == CMDSRC_MENU || SHORT1FROMMP(q.mp2) == CMDSRC_ACCELERATOR));
    if (!input) return false;
    Window* top = top_level_of(find(q.hwnd));
    // A message whose window has no top-level window, such as one destroyed in the meantime,
    // counts as outside too.
    return top == nullptr || top->handle != dlg;
}

// The limit at 0 is applied last and so wins for a dialog larger than the screen. On 640 pels, x
// 500 with width 200 becomes 440; with width 700 the inner result is negative and x becomes 0.
void clamp_to_screen(int& x, int& y, int cx, int cy) {
    const int sw = core()->desktop.cx, sh = core()->desktop.cy;
    x = std::max(0, std::min(x, sw - cx));
    y = std::max(0, std::min(y, sh - cy));
}

}  // namespace

// Compares the characters of the name, not the pointers; a null window belongs to no class.
bool is_class(const Window* w, PCSZ name) { return w != nullptr && w->cls != nullptr && w->cls->name == name; }

void draw_outline(HPS hps, const RECTL& r, LONG colour, int width) {
    const RECTL edges[] = {
        {r.xLeft, r.yTop - width, r.xRight, r.yTop},
        {r.xLeft, r.yBottom, r.xRight, r.yBottom + width},
        {r.xLeft, r.yBottom, r.xLeft + width, r.yTop},
        {r.xRight - width, r.yBottom, r.xRight, r.yTop},
    };
    for (const RECTL& e : edges) WinFillRect(hps, &e, colour);
}

void register_dialog_classes(Core& c) {
    const std::pair<PCSZ, PFNWP> classes[] = {{WC_BUTTON, button_proc}, {WC_ENTRYFIELD, entryfield_proc}};
    for (const auto& [name, proc] : classes) {
        WindowClass cls;
        cls.name = name;
        cls.proc = proc;
        c.classes[name] = cls;
    }
}

}  // namespace pm::core

using namespace pm::core;

// Registering the same module and id again replaces the earlier template. The item table may be
// null only when the template has no items.
BOOL WinRegisterDlgResource(HMODULE hmod, USHORT idDlg, const DLGTEMPLATE* tmpl) {
    if (tmpl == nullptr || (tmpl->cItems > 0 && tmpl->items == nullptr)) return fail(PMERR_INVALID_PARAMETER);
    templates()[{hmod, idDlg}] = tmpl;
    return TRUE;
}

// Builds the dialog hidden, gives its procedure WM_INITDLG once all items exist, and leaves
// showing and running it to WinProcessDlg. Gives NULLHANDLE if the frame cannot be created or the
// dialog is destroyed during WM_INITDLG.
HWND WinLoadDlg(HWND, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg, PVOID pCreateParams) {
    Core* c = core();
    if (c == nullptr || !on_pm_thread()) return fail(PMERR_WRONG_THREAD), NULLHANDLE;
    if (pfnDlgProc == nullptr) return fail(PMERR_INVALID_PARAMETER), NULLHANDLE;
    auto t = templates().find({hmod, idDlg});
    if (t == templates().end()) return fail(PMERR_RESOURCE_NOT_FOUND), NULLHANDLE;
    const DLGTEMPLATE& tmpl = *t->second;

    // Placed relative to the owner's frame, on the screen.
    Window* owner_top = hwndOwner != HWND_DESKTOP ? top_level_of(find(hwndOwner)) : nullptr;
    // Template positions count from the owner frame's corner: with characters 8 pels wide, x 20 is
    // 40 pels, and an owner at 100 puts the dialog at 140 before clamping.
    const int cx = pels_x(tmpl.cx), cy = pels_y(tmpl.cy);
    int x = pels_x(tmpl.x) + (owner_top != nullptr ? owner_top->x : 0);
    int y = pels_y(tmpl.y) + (owner_top != nullptr ? owner_top->y : 0);
    clamp_to_screen(x, y, cx, cy);

    FRAMECDATA fcd{10, tmpl.flCreate, hmod, idDlg};
    // Created without WS_VISIBLE whatever the template says, so the items are not seen appearing
    // one by one. WinProcessDlg looks at the template's style again to decide about showing.
    const HWND hwnd = WinCreateWindow(HWND_DESKTOP, WC_FRAME, tmpl.pszTitle, tmpl.flStyle & ~WS_VISIBLE,
                                      static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(cx),
                                      static_cast<SHORT>(cy), hwndOwner, HWND_TOP, idDlg, &fcd, nullptr);
    if (hwnd == NULLHANDLE) return NULLHANDLE;
    DialogState& s = dialogs()[hwnd];
    // Must be set before the frame is subclassed, since dialog_window_proc calls it for every
    // message once the state is found.
    s.proc = pfnDlgProc;
    s.tmpl = &tmpl;
    s.owner = hwndOwner;
    s.frame_proc = WinSubclassWindow(hwnd, dialog_window_proc);
    // The dialog paints under its items (group boxes show it through), and
    // they are painted again over it.
    find(hwnd)->style &= ~WS_CLIPCHILDREN;

    for (ULONG i = 0; i < tmpl.cItems; ++i) {
        const DLGITEM& it = tmpl.items[i];
        // HWND_BOTTOM puts each item under those before it, so the z-order follows the table. The
        // dialog is both parent and owner, which is how it gets the items' commands.
        const HWND item =
            WinCreateWindow(hwnd, it.pszClass, it.pszText, it.flStyle, static_cast<SHORT>(pels_x(it.x)),
                            static_cast<SHORT>(pels_y(it.y)), static_cast<SHORT>(pels_x(it.cx)),
                            static_cast<SHORT>(pels_y(it.cy)), hwnd, HWND_BOTTOM, it.id, nullptr, nullptr);
        // An item that cannot be created is left out and the dialog still loads, so indexes into
        // `items` may differ from those of the template.
        if (item != NULLHANDLE) s.items.push_back(item);
    }
    // Group boxes lie under the items they frame, so that those get the mouse.
    for (HWND h : s.items) {
        // Only the z-order changes; `items` keeps the table order that Tab and the cursor keys
        // follow.
        Window* w = find(h);
        if (is_static(w) && (w->style & 0x007F) == SS_GROUPBOX) WinSetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER);
    }
    for (HWND h : s.items) {
        Window* w = find(h);
        if (can_focus(w) && (w->style & WS_TABSTOP)) {
            s.initial_focus = h;
            break;
        }
    }
    const HWND first = s.initial_focus;
    const BOOL own_focus = LONGFROMMR(WinSendMsg(hwnd, WM_INITDLG, MPFROMHWND(first), pCreateParams)) != 0;
    // The procedure may have destroyed the dialog during WM_INITDLG, which erases the state and
    // leaves `s` dangling, hence the fresh lookup.
    if (DialogState* again = state_of(hwnd)) again->focus_set = own_focus != FALSE;
    return find(hwnd) != nullptr ? hwnd : NULLHANDLE;
}

// Runs the dialog until it is dismissed, destroyed or the queue ends, then destroys it. The result
// is the one given to WinDismissDlg, or DID_ERROR in the other cases.
USHORT WinProcessDlg(HWND hwndDlg) {
    Core* c = core();
    DialogState* s = state_of(hwndDlg);
    if (c == nullptr || s == nullptr) return fail(PMERR_INVALID_HWND), DID_ERROR;
    Window* owner_top = s->owner != HWND_DESKTOP ? top_level_of(find(s->owner)) : nullptr;
    const HWND owner_frame = owner_top != nullptr ? owner_top->handle : NULLHANDLE;
    // Only an owner that was enabled is disabled here, so one that was disabled before the dialog
    // stays so after it.
    const bool disable_owner = owner_top != nullptr && !(owner_top->style & WS_DISABLED);
    if (disable_owner) WinEnableWindow(owner_frame, FALSE);

    bool quit = false;
    // A dialog dismissed during WM_INITDLG is never shown; the loop below ends at once and its
    // result is returned.
    if (!s->dismissed) {
        if (s->tmpl->flStyle & WS_VISIBLE) WinShowWindow(hwndDlg, TRUE);
        WinSetActiveWindow(HWND_DESKTOP, hwndDlg);
        // Even if WM_INITDLG claims to have set the focus, it is moved when it lies outside this
        // dialog.
        if (!s->focus_set || top_level_of(find(c->focus)) != find(hwndDlg))
            WinSetFocus(HWND_DESKTOP, s->initial_focus != NULLHANDLE ? s->initial_focus : hwndDlg);
    }
    QMSG q;
    // Looked up on each round, because the message just dispatched may have destroyed the dialog
    // and its state.
    while ((s = state_of(hwndDlg)) != nullptr && !s->dismissed) {
        if (!WinGetMsg(c->hab, &q, NULLHANDLE, 0, 0)) {
            quit = true;
            break;
        }
        if (outside_input(hwndDlg, q)) {
            // The owner takes no input while the dialog runs.
            if (c->active != hwndDlg) WinSetActiveWindow(HWND_DESKTOP, hwndDlg);
            continue;
        }
        WinDispatchMsg(c->hab, &q);
    }
    // Read before the dialog is destroyed below, which erases the state.
    const USHORT result = quit || s == nullptr ? DID_ERROR : s->result;
    if (disable_owner && find(owner_frame) != nullptr) WinEnableWindow(owner_frame, TRUE);
    if (find(hwndDlg) != nullptr) WinDestroyWindow(hwndDlg);
    dialogs().erase(hwndDlg);
    if (owner_frame != NULLHANDLE && find(owner_frame) != nullptr) WinSetActiveWindow(HWND_DESKTOP, owner_frame);
    // The loop above took WM_QUIT off the queue. Posting it again lets the loop outside this one
    // end as well, be it the program's or another dialog's.
    if (quit) WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
    return result;
}

USHORT WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg, PVOID pCreateParams) {
    const HWND hwnd = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
    if (hwnd == NULLHANDLE) return DID_ERROR;
    return WinProcessDlg(hwnd);
}

// Only marks and hides the dialog. The window and its items live on until the loop in
// WinProcessDlg sees the mark, after the current message is done. A second call replaces the
// result.
BOOL WinDismissDlg(HWND hwndDlg, USHORT usResult) {
    DialogState* s = state_of(hwndDlg);
    if (s == nullptr) return fail(PMERR_INVALID_HWND);
    s->dismissed = true;
    s->result = usResult;
    WinShowWindow(hwndDlg, FALSE);
    return TRUE;
}

// The application's dialog procedure passes on what it does not handle. What is not special to
// dialogs goes to the frame procedure saved when the window was subclassed.
MRESULT WinDefDlgProc(HWND hwndDlg, USHORT msg, MPARAM mp1, MPARAM mp2) {
    DialogState* s = state_of(hwndDlg);
    if (s == nullptr) return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
    switch (msg) {
        case WM_INITDLG: return MRFROMSHORT(FALSE);
        // Any command that gets here ends the dialog with the command's id as result. A procedure
        // that wants to stay open must handle the command itself.
        case WM_COMMAND: WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1)); return nullptr;
        case WM_CLOSE:
            WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
            return nullptr;
        case WM_CHAR:
            return MRFROMSHORT(
                dialog_key(hwndDlg, *s, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)) ? TRUE : FALSE);
        case WM_PAINT: paint_dialog(hwndDlg); return nullptr;
        case WM_CONTROL:
        case WM_DRAWITEM:
        case WM_MEASUREITEM: return nullptr;
        default: return s->frame_proc(hwndDlg, msg, mp1, mp2);
    }
}

BOOL WinSetDlgItemText(HWND hwndDlg, USHORT idItem, PCSZ pszText) {
    const HWND item = WinWindowFromID(hwndDlg, idItem);
    if (item == NULLHANDLE) return fail(PMERR_INVALID_HWND);
    return WinSetWindowText(item, pszText);
}

USHORT WinQueryDlgItemText(HWND hwndDlg, USHORT idItem, SHORT cchBufferMax, PSZ pchBuffer) {
    // Emptied first, so that the caller has a valid empty string even when the item does not
    // exist.
    if (pchBuffer != nullptr && cchBufferMax > 0) pchBuffer[0] = '\0';
    const HWND item = WinWindowFromID(hwndDlg, idItem);
    if (item == NULLHANDLE) return fail(PMERR_INVALID_HWND), USHORT{0};
    return static_cast<USHORT>(WinQueryWindowText(item, cchBufferMax, pchBuffer));
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, USHORT idItem, USHORT msg, MPARAM mp1, MPARAM mp2) {
    const HWND item = WinWindowFromID(hwndDlg, idItem);
    // Null can also be an item's own answer; the last error is what marks a missing item.
    if (item == NULLHANDLE) return fail(PMERR_INVALID_HWND), nullptr;
    return WinSendMsg(item, msg, mp1, mp2);
}

// Converts in place, from units to pels when fCalcWindowCoords is set and back otherwise. Both
// ways round, so a round trip need not return the same value: with characters 8 pels wide, 1 pel
// becomes 1 unit, and that is 2 pels.
BOOL WinMapDlgPoints(HWND, PPOINTL prgwptl, USHORT cwpt, BOOL fCalcWindowCoords) {
    if (core() == nullptr) return fail(PMERR_NO_MSG_QUEUE);
    if (prgwptl == nullptr && cwpt > 0) return fail(PMERR_INVALID_PARAMETER);
    for (USHORT i = 0; i < cwpt; ++i) {
        POINTL& p = prgwptl[i];
        p = fCalcWindowCoords ? POINTL{pels_x(p.x), pels_y(p.y)} : POINTL{units_x(p.x), units_y(p.y)};
    }
    return TRUE;
}
