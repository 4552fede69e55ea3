// The entry field class: one line of text with a cursor and a selection,
// edited with the keyboard (characters, cursor keys, Home, End, Backspace,
// Delete), all of it selected when the field gets the focus, and a limit on
// what the user may type.
#include <algorithm>

#include "controls.h"

namespace pm::core {
namespace {

// Starting limit for typing. WM_CREATE and WM_SETWINDOWPARAMS raise it when the program's own text
// is longer, and EM_SETTEXTLIMIT can replace it with any value.
constexpr std::size_t kDefaultLimit = 32;
constexpr int kInset = 3;         // pels between the field's edge and its text
constexpr int kFullBeepHz = 880;  // the field is full
constexpr int kFullBeepMs = 40;

// Editing state kept beside the window's text. Offsets count bytes of w->text. anchor stays put
// while Shift extends the selection and cursor moves, so either may be the larger; equal values
// mean that nothing is selected.
struct EntryData final : WindowData {
    std::size_t limit = kDefaultLimit;
    std::size_t anchor = 0;  // selection: [min(anchor, cursor), max(...))
    std::size_t cursor = 0;
    std::size_t first = 0;  // first character shown
    bool changed = false;
};

// Creates the state on first use, so whichever message arrives first finds it. The cast is
// unchecked: only windows of this class may be passed in.
EntryData* data_of(Window* w) {
    if (!w->data) w->data = std::make_unique<EntryData>();
    return static_cast<EntryData*>(w->data.get());
}

// Measures in the system font. Scrolling, the selection parts and the caret all use this one
// measure, so they agree on where a character lies.
int width_of(std::string_view s) {
    auto& be = *core()->backend;
    return be.text_width(be.system_font_id(), s);
}

// Tells the owner, or the parent when there is no owner, and sends nothing if that window is gone
// or is the desktop. Callers do this last, so the field's state is complete when the owner's
// handler runs and asks for it.
void notify(Window* w, USHORT code) {
    const HWND owner = w->owner != NULLHANDLE ? w->owner : w->parent;
    if (find(owner) != nullptr && owner != HWND_DESKTOP)
        WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(w->id, code), MPFROMHWND(w->handle));
}

// Keeps the cursor inside the shown part of the text.
void scroll_to_cursor(Window* w, EntryData* d) {
    // At least one pel, so that a field narrower than its insets still has a positive width to
    // compare with.
    const int room = std::max(1, w->cx - 2 * kInset);
    if (d->cursor < d->first) d->first = d->cursor;
    // Drops characters on the left only until the text up to the cursor fits. With 8-pel
    // characters and 80 pels of room, a cursor at 12 moves first from 0 to 2. The loop ends at the
    // cursor at the latest.
    while (d->first < d->cursor && width_of(std::string_view(w->text).substr(d->first, d->cursor - d->first)) > room)
        ++d->first;
}

// Common end of each edit by key. The text and cursor must already be updated, because scrolling
// measures them and the owner may read them during EN_CHANGE.
void changed(Window* w, EntryData* d) {
    d->changed = true;
    scroll_to_cursor(w, d);
    invalidate_window(w, nullptr, false);
    notify(w, EN_CHANGE);
}

// Removes the selected text and puts both ends where it began: anchor 5 and cursor 2 erase offsets
// 2 to 4 and leave both at 2. False means that nothing was selected, and the caller then decides
// whether to remove a single character.
bool delete_selection(Window* w, EntryData* d) {
    const std::size_t a = std::min(d->anchor, d->cursor), b = std::max(d->anchor, d->cursor);
    if (a == b) return false;
    w->text.erase(a, b - a);
    d->anchor = d->cursor = a;
    return true;
}

// Clamps the target to the end of the text, so VK_RIGHT may pass cursor + 1 unchecked. Without
// extend the anchor follows, which drops the selection.
void move(Window* w, EntryData* d, std::size_t to, bool extend) {
    d->cursor = std::min(to, w->text.size());
    if (!extend) d->anchor = d->cursor;
    scroll_to_cursor(w, d);
    invalidate_window(w, nullptr, false);
}

void paint(HPS hps, Window* w, bool focused) {
    EntryData* d = data_of(w);
    RECTL all{0, 0, w->cx, w->cy};
    WinFillRect(hps, &all, CLR_WHITE);
    if (w->style & ES_MARGIN) draw_outline(hps, all, CLR_DARKGRAY);
    // The clamp matters because substr throws when its start lies beyond the end of the text.
    const std::string_view shown = std::string_view(w->text).substr(std::min(d->first, w->text.size()));
    RECTL text{kInset, 0, w->cx - kInset, w->cy};
    const std::size_t a = std::min(d->anchor, d->cursor), b = std::max(d->anchor, d->cursor);
    // Selection ends relative to the first character shown; a part scrolled off to the left
    // collapses to 0. With first 3 and a selection from 1 to 6, sa is 0 and sb is 3.
    const std::size_t sa = std::max(a, d->first) - d->first, sb = std::max(b, d->first) - d->first;
    // Before the selection, the selection (white on dark blue), after it.
    const std::string_view parts[3] = {shown.substr(0, sa), shown.substr(sa, sb - sa), shown.substr(sb)};
    LONG x = text.xLeft;
    for (int i = 0; i < 3; ++i) {
        if (parts[i].empty()) continue;
        // Without the focus the selection is kept but drawn like ordinary text.
        const bool selected = i == 1 && focused;
        const int pw = width_of(parts[i]);
        // One pel is left free above and below, so the text does not cover the ES_MARGIN outline.
        // The right edge is cut at the inset, while x still advances by the full width.
        RECTL r{x, 1, std::min<LONG>(x + pw, text.xRight), w->cy - 1};
        WinDrawText(hps, static_cast<SHORT>(parts[i].size()), parts[i].data(), &r, selected ? CLR_WHITE : CLR_BLACK,
                    selected ? CLR_DARKBLUE : CLR_WHITE, DT_LEFT | DT_VCENTER | (selected ? DT_ERASERECT : 0));
        x += pw;
        if (x >= text.xRight) break;
    }
    if (focused && d->cursor >= d->first) {
        const int cx = kInset + width_of(shown.substr(0, d->cursor - d->first));
        if (cx < w->cx - 1) {
            // The caret is one pel wide and centred vertically: a field 20 high with a 16-pel font
            // gets it from 2 to 18.
            const int h = std::min(w->cy - 2, system_font_height());
            RECTL caret{cx, (w->cy - h) / 2, cx + 1, (w->cy - h) / 2 + h};
            WinFillRect(hps, &caret, CLR_BLACK);
        }
    }
}

// Returns true when the key is used up, even if it changed nothing, such as Backspace at the
// start. False lets the caller pass the key to default processing.
bool key(Window* w, USHORT fs, USHORT ch, USHORT vkey) {
    EntryData* d = data_of(w);
    const bool shift = (fs & KC_SHIFT) != 0;
    switch (vkey) {
        case VK_LEFT: move(w, d, d->cursor > 0 ? d->cursor - 1 : 0, shift); return true;
        case VK_RIGHT: move(w, d, d->cursor + 1, shift); return true;
        case VK_HOME: move(w, d, 0, shift); return true;
        case VK_END: move(w, d, w->text.size(), shift); return true;
        case VK_BACKSPACE:
            if (!delete_selection(w, d)) {
                if (d->cursor == 0) return true;
                w->text.erase(--d->cursor, 1);
                d->anchor = d->cursor;
            }
            changed(w, d);
            return true;
        case VK_DELETE:
            if (!delete_selection(w, d)) {
                if (d->cursor >= w->text.size()) return true;
                w->text.erase(d->cursor, 1);
            }
            changed(w, d);
            return true;
        default: break;
    }
    // Printable characters; keys with Alt or Ctrl belong to the dialog.
    if ((fs & KC_CHAR) == 0 || (fs & (KC_ALT | KC_CTRL)) != 0) return false;
    // Unsigned, so that characters from 0x80 up pass the control-character test below instead of
    // comparing as negative.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
    // A key with a virtual code of its own is not typed as text, even when it carries a character;
    // Space is the exception.
    if (vkey != 0 && vkey != VK_SPACE) return false;
    // Typing replaces the selection, so its length does not count towards the limit: with limit
    // 32, a text of 32 with 4 selected still accepts a character.
    const std::size_t selected = std::max(d->anchor, d->cursor) - std::min(d->anchor, d->cursor);
    if (w->text.size() - selected >= d->limit) {
        core()->backend->beep(kFullBeepHz, kFullBeepMs);
        return true;
    }
    delete_selection(w, d);
    w->text.insert(d->cursor, 1, static_cast<char>(c));
    d->anchor = ++d->cursor;
    changed(w, d);
    return true;
}

}  // namespace

MRESULT entryfield_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Window* w = find(hwnd);
    if (w == nullptr) return nullptr;
    EntryData* d = data_of(w);
    switch (msg) {
        case WM_CREATE:
            d->limit = std::max(kDefaultLimit, w->text.size());
            d->anchor = d->cursor = w->text.size();
            return nullptr;
        case WM_PAINT: {
            HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
            paint(hps, w, core()->focus == hwnd);
            WinEndPaint(hps);
            return nullptr;
        }
        case WM_SETWINDOWPARAMS:
            // The program set a new text: it may be longer than the user could
            // type, and none of it is selected.
            d->limit = std::max(d->limit, w->text.size());
            d->anchor = d->cursor = w->text.size();
            d->first = 0;
            scroll_to_cursor(w, d);
            return MRFROMSHORT(TRUE);
        // Gaining the focus selects everything with the cursor at the end, so a long text is shown
        // scrolled to its tail. Losing it keeps the selection and only repaints.
        case WM_SETFOCUS:
            if (SHORT1FROMMP(mp2)) {
                d->anchor = 0;
                d->cursor = w->text.size();
                d->first = 0;
                scroll_to_cursor(w, d);
            }
            invalidate_window(w, nullptr, false);
            notify(w, SHORT1FROMMP(mp2) ? EN_SETFOCUS : EN_KILLFOCUS);
            return nullptr;
        // Default processing runs first, and the focus is asked for only if the field lacks it.
        // The position of the click is not used here to place the cursor.
        case WM_BUTTON1DOWN:
            WinDefWindowProc(hwnd, msg, mp1, mp2);
            if (core()->focus != hwnd) set_focus(hwnd);
            return MRFROMSHORT(TRUE);
        case WM_CHAR: {
            const USHORT fs = SHORT1FROMMP(mp1);
            if (fs & KC_KEYUP) return nullptr;
            if (key(w, fs, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2))) return MRFROMSHORT(TRUE);
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
        // A text already longer than the new limit is not cut; further typing beeps until enough
        // has been deleted or selected.
        case EM_SETTEXTLIMIT: d->limit = SHORT1FROMMP(mp1); return MRFROMSHORT(TRUE);
        // Both ends are clamped to the text, so 0 and 100 select all of a five-character text. The
        // second value becomes the cursor, which is the end that is scrolled into view.
        case EM_SETSEL: {
            const std::size_t a = std::min<std::size_t>(SHORT1FROMMP(mp1), w->text.size());
            const std::size_t b = std::min<std::size_t>(SHORT2FROMMP(mp1), w->text.size());
            d->anchor = a;
            d->cursor = b;
            scroll_to_cursor(w, d);
            invalidate_window(w, nullptr, false);
            return MRFROMSHORT(TRUE);
        }
        // Reports the lower end first, even for a selection made backwards: anchor 7 and cursor 3
        // give 3 and 7.
        case EM_QUERYSEL:
            return MRFROM2SHORT(static_cast<USHORT>(std::min(d->anchor, d->cursor)),
                                static_cast<USHORT>(std::max(d->anchor, d->cursor)));
        // Reading the flag clears it, so each query covers the time since the previous one. Only
        // edits by key set it; a text set by the program does not.
        case EM_QUERYCHANGED: {
            const bool was = d->changed;
            d->changed = false;
            return MRFROMSHORT(was ? TRUE : FALSE);
        }
        default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm::core
