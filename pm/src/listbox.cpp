// The list box class: items with texts and handles, single or multiple
// selection, owner drawing, vertical and (LS_HORZSCROLL) horizontal scroll
// bars, keyboard, mouse and wheel.
//
// Painting keeps up with a list that changes fast: every change compares what
// each visible row will show with what it showed and invalidates only the rows
// that differ, and the list draws in one presentation space of its own, so a
// font the owner creates there stays until the item height changes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core.h"
#include "ring.h"

namespace pm::core {
namespace {

constexpr int kBorder = 1;
constexpr int kBarSide = 16;  // width of the vertical bar, height of the horizontal one
constexpr int kWheelRows = 3;
constexpr std::size_t kMaxItems = 0x7FFF;
constexpr USHORT kVBarId = 1;
constexpr USHORT kHBarId = 2;
constexpr USHORT kDragScrollTimer = 1;
constexpr USHORT kDragScrollMs = 50;

struct Item {
    std::string text;
    ULONG handle = 0;
    bool selected = false;
    int width = 0;             // owner-measured width of this item, 0: none
    std::uint64_t serial = 0;  // changes whenever the item's look may change
};

// The items in order, in a ring: a list that drops its oldest item for each
// new one (a bounded log) moves no items and, once it has grown, allocates
// nothing for them. The texts of dropped items are kept (up to kSpareTexts)
// for the next items, so their storage is reused too.
class Items {
public:
    Items() { spare_.reserve(kSpareTexts); }
    std::size_t size() const { return ring_.size(); }
    Item& operator[](std::size_t i) { return ring_[i]; }
    const Item& operator[](std::size_t i) const { return ring_[i]; }

    // The text of a new item, in the storage of a dropped one where it needs
    // storage of its own and there is one.
    std::string text_for(const char* text) {
        const std::size_t n = std::strlen(text);
        if (n <= kInPlace || spare_.empty()) return std::string(text, n);
        std::string s = std::move(spare_.back());
        spare_.pop_back();
        s.assign(text, n);
        return s;
    }
    void insert(std::size_t at, Item&& item) { ring_.insert(at, std::move(item)); }
    void erase(std::size_t at) { keep_text(ring_.take(at)); }
    void clear() {
        while (!ring_.empty()) erase(ring_.size() - 1);
    }

private:
    static constexpr std::size_t kSpareTexts = 64;
    static inline const std::size_t kInPlace = std::string().capacity();  // no storage of its own

    void keep_text(Item&& item) {
        if (item.text.capacity() > kInPlace && spare_.size() < kSpareTexts) spare_.push_back(std::move(item.text));
    }

    Ring<Item> ring_;
    std::vector<std::string> spare_;
};

struct ListData final : WindowData {
    Items items;
    int top = 0;             // first item shown
    int hpos = 0;            // pels scrolled to the left
    int cursor = -1;         // item with the keyboard cursor
    int anchor = -1;         // LS_EXTENDEDSEL: where the selected range starts
    bool dragging = false;   // LS_EXTENDEDSEL: the first button is down in the list
    bool scrolling = false;  // ... and held above or below the rows: the timer scrolls
    LONG drag_y = 0;         // where the pointer was last seen in the drag
    int item_height = 0;
    int item_width = 0;  // owner-measured width, 0: the widest text
    // The owner-measured widths of the items that have one, in order (a
    // sorted vector: a list that keeps its size allocates nothing for them).
    std::vector<int> widths;
    HWND vbar = NULLHANDLE;
    HWND hbar = NULLHANDLE;
    HPS hps = NULLHANDLE;
    std::uint64_t next_serial = 1;
    std::vector<std::uint64_t> shown;  // per row: serial (with selection bit) it shows
};

ListData* data_of(Window* w) { return w != nullptr ? dynamic_cast<ListData*>(w->data.get()) : nullptr; }

// The rectangle items are drawn in (window coordinates).
RECTL interior(const Window* w) {
    RECTL r{kBorder, kBorder, w->cx - kBorder - kBarSide, w->cy - kBorder};
    if (w->style & LS_HORZSCROLL) r.yBottom += kBarSide;
    r.xRight = std::max(r.xRight, r.xLeft);
    r.yTop = std::max(r.yTop, r.yBottom);
    return r;
}

int visible_rows(const Window* w, const ListData& d) {
    const RECTL in = interior(w);
    const int h = std::max(d.item_height, 1);
    return std::max<int>(0, static_cast<int>((in.yTop - in.yBottom + h - 1) / h));
}

int full_rows(const Window* w, const ListData& d) {
    const RECTL in = interior(w);
    return std::max<int>(1, static_cast<int>((in.yTop - in.yBottom) / std::max(d.item_height, 1)));
}

int count(const ListData& d) { return static_cast<int>(d.items.size()); }

int max_top(const Window* w, const ListData& d) { return std::max(0, count(d) - full_rows(w, d)); }

RECTL row_rect(const Window* w, const ListData& d, int row) {
    const RECTL in = interior(w);
    const LONG top = in.yTop - row * d.item_height;
    return RECTL{in.xLeft, std::max<LONG>(top - d.item_height, in.yBottom), in.xRight, top};
}

// An item's measured width, kept in the list's set of widths as well.
void set_width(ListData& d, Item& it, int width) {
    if (it.width > 0) d.widths.erase(std::lower_bound(d.widths.begin(), d.widths.end(), it.width));
    it.width = width;
    if (width > 0) d.widths.insert(std::upper_bound(d.widths.begin(), d.widths.end(), width), width);
}

bool measures_each(const Window* w) { return (w->style & LS_OWNERDRAW) && (w->style & LS_HORZSCROLL); }

// Width of the items: as the owner measured them (each, or all alike), else
// the widest text.
int content_width(const ListData& d) {
    if (!d.widths.empty()) return d.widths.back();
    if (d.item_width > 0) return d.item_width;
    auto& be = *core()->backend;
    int widest = 0;
    for (std::size_t i = 0; i < d.items.size(); ++i)
        widest = std::max(widest, be.text_width(be.system_font_id(), d.items[i].text));
    return widest;
}

int max_hpos(const Window* w, const ListData& d) {
    if ((w->style & LS_HORZSCROLL) == 0) return 0;
    const RECTL in = interior(w);
    return std::max<int>(0, content_width(d) - static_cast<int>(in.xRight - in.xLeft));
}

void notify(Window* w, USHORT code) {
    Window* owner = find(w->owner);
    if (owner != nullptr) send(owner, WM_CONTROL, MPFROM2SHORT(w->id, code), MPFROMHWND(w->handle));
}

std::uint64_t look(const Item& it) { return it.serial << 1 | (it.selected ? 1u : 0u); }

// Invalidates the rows whose content is no longer what they show.
void refresh_rows(Window* w, ListData& d) {
    const int rows = visible_rows(w, d);
    d.shown.resize(static_cast<std::size_t>(rows), ~std::uint64_t{0});
    for (int r = 0; r < rows; ++r) {
        const int index = d.top + r;
        const std::uint64_t now = index < count(d) ? look(d.items[static_cast<std::size_t>(index)]) : 0;
        if (d.shown[static_cast<std::size_t>(r)] == now) continue;
        d.shown[static_cast<std::size_t>(r)] = now;
        RECTL rr = row_rect(w, d, r);
        invalidate_window(w, &rr, false);
    }
}

void repaint_all(Window* w, ListData& d) {
    d.shown.assign(d.shown.size(), ~std::uint64_t{0});
    invalidate_window(w, nullptr, false);
}

void update_bars(Window* w, ListData& d) {
    const int mt = max_top(w, d);
    if (d.vbar != NULLHANDLE) {
        WinSendMsg(d.vbar, SBM_SETSCROLLBAR, MPFROMSHORT(static_cast<USHORT>(d.top)),
                   MPFROM2SHORT(0, static_cast<USHORT>(mt)));
        WinSendMsg(d.vbar, SBM_SETTHUMBSIZE,
                   MPFROM2SHORT(static_cast<USHORT>(full_rows(w, d)), static_cast<USHORT>(std::max(count(d), 1))),
                   nullptr);
        WinEnableWindow(d.vbar, mt > 0 ? TRUE : FALSE);
    }
    if (d.hbar != NULLHANDLE) {
        const int mh = max_hpos(w, d);
        d.hpos = std::min(d.hpos, mh);
        const RECTL in = interior(w);
        WinSendMsg(d.hbar, SBM_SETSCROLLBAR, MPFROMSHORT(static_cast<USHORT>(d.hpos)),
                   MPFROM2SHORT(0, static_cast<USHORT>(mh)));
        WinSendMsg(d.hbar, SBM_SETTHUMBSIZE,
                   MPFROM2SHORT(static_cast<USHORT>(in.xRight - in.xLeft),
                                static_cast<USHORT>(std::max<LONG>(mh + in.xRight - in.xLeft, 1))),
                   nullptr);
        WinEnableWindow(d.hbar, mh > 0 ? TRUE : FALSE);
    }
}

void set_top(Window* w, ListData& d, int top) {
    const int old = d.top;
    d.top = std::clamp(top, 0, max_top(w, d));
    refresh_rows(w, d);
    update_bars(w, d);
    // The owner hears of every change of the view, however it came.
    if (d.top != old) notify(w, LN_SCROLL);
}

void set_hpos(Window* w, ListData& d, int pos) {
    const int clamped = std::clamp(pos, 0, max_hpos(w, d));
    if (clamped == d.hpos) return;
    d.hpos = clamped;
    repaint_all(w, d);
    update_bars(w, d);
}

void ensure_visible(Window* w, ListData& d, int index) {
    if (index < d.top) set_top(w, d, index);
    else if (index >= d.top + full_rows(w, d)) set_top(w, d, index - full_rows(w, d) + 1);
}

void place_bars(Window* w, ListData& d) {
    const RECTL in = interior(w);
    if (d.vbar != NULLHANDLE)
        WinSetWindowPos(d.vbar, NULLHANDLE, static_cast<SHORT>(in.xRight), static_cast<SHORT>(in.yBottom), kBarSide,
                        static_cast<SHORT>(in.yTop - in.yBottom), SWP_MOVE | SWP_SIZE);
    if (d.hbar != NULLHANDLE)
        WinSetWindowPos(d.hbar, NULLHANDLE, kBorder, kBorder, static_cast<SHORT>(in.xRight - in.xLeft), kBarSide,
                        SWP_MOVE | SWP_SIZE);
}

void measure(Window* w, ListData& d) {
    d.item_height = system_font_height();
    d.item_width = 0;
    if ((w->style & LS_OWNERDRAW) == 0) return;
    Window* owner = find(w->owner);
    if (owner == nullptr) return;
    const ULONG size = LONGFROMMR(send(owner, WM_MEASUREITEM, MPFROMSHORT(w->id), MPFROMSHORT(0)));
    if (LOUSHORT(size) != 0) d.item_height = LOUSHORT(size);
    d.item_width = HIUSHORT(size);
}

// The owner's width of one item (lists that measure each item).
void measure_item(Window* w, ListData& d, int index) {
    if (!measures_each(w) || index < 0 || index >= count(d)) return;
    Window* owner = find(w->owner);
    if (owner == nullptr) return;
    const ULONG size =
        LONGFROMMR(send(owner, WM_MEASUREITEM, MPFROMSHORT(w->id), MPFROMSHORT(static_cast<USHORT>(index))));
    // The owner may have changed the list meanwhile.
    if (index < count(d)) set_width(d, d.items[static_cast<std::size_t>(index)], HIUSHORT(size));
}

void make_ps(Window* w, ListData& d) {
    if (d.hps != NULLHANDLE) destroy_ps(d.hps);
    d.hps = create_ps_for_dc(WinOpenWindowDC(w->handle));
}

void select_only(Window* w, ListData& d, int index) {
    for (int i = 0; i < count(d); ++i) d.items[static_cast<std::size_t>(i)].selected = i == index;
    refresh_rows(w, d);
}

// LS_EXTENDEDSEL: the items from the anchor to `index` are the selection.
void select_range(Window* w, ListData& d, int index) {
    if (d.anchor < 0 || d.anchor >= count(d)) d.anchor = index;
    const int lo = std::min(d.anchor, index), hi = std::max(d.anchor, index);
    bool changed = false;
    for (int i = 0; i < count(d); ++i) {
        Item& it = d.items[static_cast<std::size_t>(i)];
        const bool on = i >= lo && i <= hi;
        changed = changed || it.selected != on;
        it.selected = on;
    }
    refresh_rows(w, d);
    if (changed) notify(w, LN_SELECT);
}

// The user moved to an item: cursor, selection, notification. With `extend`
// (Shift held) an extended-selection list selects the range up to it.
void choose(Window* w, ListData& d, int index, bool extend = false) {
    if (count(d) == 0) return;
    index = std::clamp(index, 0, count(d) - 1);
    d.cursor = index;
    if (w->style & LS_EXTENDEDSEL) {
        if (!extend) d.anchor = index;
        select_range(w, d, index);
        ensure_visible(w, d, index);
        return;
    }
    if (w->style & LS_MULTIPLESEL) {
        ensure_visible(w, d, index);
        return;
    }
    const bool changed = !d.items[static_cast<std::size_t>(index)].selected;
    select_only(w, d, index);
    ensure_visible(w, d, index);
    if (changed) notify(w, LN_SELECT);
}

int insert_position(const ListData& d, SHORT where, const std::string& text) {
    if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING) {
        const bool asc = where == LIT_SORTASCENDING;
        for (int i = 0; i < count(d); ++i) {
            const int c = strcasecmp(d.items[static_cast<std::size_t>(i)].text.c_str(), text.c_str());
            if (asc ? c > 0 : c < 0) return i;
        }
        return count(d);
    }
    if (where < 0 || where > count(d)) return count(d);
    return where;
}

void draw_default(HPS hps, const Item& it, RECTL rect, bool selected) {
    const SHORT len = static_cast<SHORT>(std::min<std::size_t>(it.text.size(), 0x7FFF));
    WinDrawText(hps, len, it.text.c_str(), &rect, selected ? CLR_WHITE : CLR_BLACK, selected ? CLR_DARKBLUE : CLR_WHITE,
                DT_LEFT | DT_TOP | DT_ERASERECT);
}

void paint(Window* w, ListData& d) {
    RECTL update{};
    HPS hps = WinBeginPaint(w->handle, d.hps, &update);
    if (hps == NULLHANDLE) return;
    PresSpace* ps = find_ps(hps);
    const RECTL in = interior(w);
    // Border and the corner between the scroll bars.
    const RECTL edges[] = {{0, 0, w->cx, kBorder},
                           {0, w->cy - kBorder, w->cx, w->cy},
                           {0, 0, kBorder, w->cy},
                           {w->cx - kBorder, 0, w->cx, w->cy}};
    for (const RECTL& e : edges) WinFillRect(hps, &e, CLR_DARKGRAY);
    if (w->style & LS_HORZSCROLL) {
        RECTL corner{in.xRight, kBorder, w->cx - kBorder, in.yBottom};
        WinFillRect(hps, &corner, CLR_PALEGRAY);
    }
    const RECTL whole_paint = ps->paint;
    const int rows = visible_rows(w, d);
    for (int r = 0; r < rows; ++r) {
        const RECTL rr = row_rect(w, d, r);
        if (rr.yTop <= update.yBottom || rr.yBottom >= update.yTop) continue;
        // Each item draws only inside its row.
        ps->paint = RECTL{std::max(whole_paint.xLeft, rr.xLeft), std::max(whole_paint.yBottom, rr.yBottom),
                          std::min(whole_paint.xRight, rr.xRight), std::min(whole_paint.yTop, rr.yTop)};
        const int index = d.top + r;
        if (index >= count(d)) {
            WinFillRect(hps, &rr, CLR_WHITE);
            continue;
        }
        Item& it = d.items[static_cast<std::size_t>(index)];
        RECTL item_rect{rr.xLeft - d.hpos, rr.yBottom, rr.xRight, rr.yTop};
        bool drawn = false;
        bool highlight = it.selected;
        if (w->style & LS_OWNERDRAW) {
            OWNERITEM oi{};
            oi.hwnd = w->handle;
            oi.hps = hps;
            oi.fsState = it.selected ? TRUE : FALSE;
            oi.fsStateOld = FALSE;
            oi.rclItem = item_rect;
            oi.idItem = static_cast<SHORT>(index);
            oi.hItem = it.handle;
            const HWND self = w->handle;
            Window* owner = find(w->owner);
            drawn = owner != nullptr && send(owner, WM_DRAWITEM, MPFROMSHORT(w->id), MPFROMP(&oi)) != nullptr;
            // The owner may have changed the list; stop if it went away.
            w = find(self);
            if (w == nullptr || find_ps(hps) == nullptr) return;
            if (index >= count(d)) break;
            highlight = oi.fsState != oi.fsStateOld;
        }
        if (!drawn) draw_default(hps, d.items[static_cast<std::size_t>(index)], item_rect, it.selected);
        else if (highlight) draw_default(hps, d.items[static_cast<std::size_t>(index)], item_rect, true);
    }
    // Below the last whole row, when rows do not fill the interior.
    ps->paint = whole_paint;
    const LONG used = in.yTop - static_cast<LONG>(rows) * d.item_height;
    if (used > in.yBottom) {
        RECTL rest{in.xLeft, in.yBottom, in.xRight, used};
        WinFillRect(hps, &rest, CLR_WHITE);
    }
    WinEndPaint(hps);
}

int row_at(const Window* w, const ListData& d, LONG y) {
    const RECTL in = interior(w);
    if (y < in.yBottom || y >= in.yTop) return -1;
    return static_cast<int>((in.yTop - 1 - y) / std::max(d.item_height, 1));
}

MRESULT scroll_command(Window* w, ListData& d, USHORT msg, USHORT cmd, USHORT pos) {
    if (msg == WM_VSCROLL) {
        switch (cmd) {
            case SB_LINEUP: set_top(w, d, d.top - 1); break;
            case SB_LINEDOWN: set_top(w, d, d.top + 1); break;
            case SB_PAGEUP: set_top(w, d, d.top - full_rows(w, d)); break;
            case SB_PAGEDOWN: set_top(w, d, d.top + full_rows(w, d)); break;
            case SB_SLIDERTRACK:
            case SB_SLIDERPOSITION: set_top(w, d, pos); break;
            default: return nullptr;
        }
    } else {
        const int step = std::max(core()->backend->system_font().ave_char_width, 1);
        const RECTL in = interior(w);
        switch (cmd) {
            case SB_LINELEFT: set_hpos(w, d, d.hpos - step); break;
            case SB_LINERIGHT: set_hpos(w, d, d.hpos + step); break;
            case SB_PAGELEFT: set_hpos(w, d, d.hpos - static_cast<int>(in.xRight - in.xLeft)); break;
            case SB_PAGERIGHT: set_hpos(w, d, d.hpos + static_cast<int>(in.xRight - in.xLeft)); break;
            case SB_SLIDERTRACK:
            case SB_SLIDERPOSITION: set_hpos(w, d, pos); break;
            default: return nullptr;
        }
    }
    notify(w, LN_SCROLL);
    return nullptr;
}

MRESULT key(Window* w, ListData& d, MPARAM mp1, MPARAM mp2) {
    const USHORT fs = SHORT1FROMMP(mp1);
    if (fs & KC_KEYUP) return MRFROMSHORT(FALSE);
    const int page = full_rows(w, d);
    const int at = d.cursor >= 0 ? d.cursor : d.top - 1;
    const bool shift = (fs & KC_SHIFT) != 0;
    if (fs & KC_VIRTUALKEY) {
        switch (SHORT2FROMMP(mp2)) {
            case VK_UP: choose(w, d, at - 1, shift); return MRFROMSHORT(TRUE);
            case VK_DOWN: choose(w, d, at + 1, shift); return MRFROMSHORT(TRUE);
            case VK_PAGEUP: choose(w, d, at - page, shift); return MRFROMSHORT(TRUE);
            case VK_PAGEDOWN: choose(w, d, at + page, shift); return MRFROMSHORT(TRUE);
            case VK_HOME: choose(w, d, 0, shift); return MRFROMSHORT(TRUE);
            case VK_END: choose(w, d, count(d) - 1, shift); return MRFROMSHORT(TRUE);
            case VK_LEFT: scroll_command(w, d, WM_HSCROLL, SB_LINELEFT, 0); return MRFROMSHORT(TRUE);
            case VK_RIGHT: scroll_command(w, d, WM_HSCROLL, SB_LINERIGHT, 0); return MRFROMSHORT(TRUE);
            case VK_NEWLINE:
            case VK_ENTER:
                // The owner hears of it, and the key goes on up, so that in a
                // dialog it presses the default button.
                notify(w, LN_ENTER);
                break;
            case VK_SPACE:
                if ((w->style & LS_MULTIPLESEL) && d.cursor >= 0) {
                    Item& it = d.items[static_cast<std::size_t>(d.cursor)];
                    it.selected = !it.selected;
                    refresh_rows(w, d);
                    notify(w, LN_SELECT);
                    return MRFROMSHORT(TRUE);
                }
                break;
            default: break;
        }
    }
    return WinDefWindowProc(w->handle, WM_CHAR, mp1, mp2);
}

void click(Window* w, ListData& d, LONG y, bool extend) {
    const int row = row_at(w, d, y);
    if (row < 0) return;
    const int index = d.top + row;
    if (index >= count(d)) return;
    if (w->style & LS_EXTENDEDSEL) {
        // The drag goes on wherever the pointer goes until the button is up.
        d.dragging = true;
        WinSetCapture(HWND_DESKTOP, w->handle);
        choose(w, d, index, extend);
        return;
    }
    if (w->style & LS_MULTIPLESEL) {
        Item& it = d.items[static_cast<std::size_t>(index)];
        it.selected = !it.selected;
        d.cursor = index;
        refresh_rows(w, d);
        notify(w, LN_SELECT);
        return;
    }
    choose(w, d, index);
}

// A drag with the first button down extends the range to the row under the
// pointer; beyond the top or bottom row each move scrolls one row further
// and takes that row in, and so does each tick of the list's timer while the
// pointer stays there without moving, as long as the button is held.
void stop_drag(Window* w, ListData& d) {
    if (d.dragging && WinQueryCapture(HWND_DESKTOP) == w->handle) WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    d.dragging = false;
    if (d.scrolling) WinStopTimer(core()->hab, w->handle, kDragScrollTimer);
    d.scrolling = false;
}

void drag(Window* w, ListData& d, LONG y) {
    // A capture taken away (a message box came up) ends the drag.
    if (d.dragging && WinQueryCapture(HWND_DESKTOP) != w->handle) stop_drag(w, d);
    if (!d.dragging || count(d) == 0) return;
    const RECTL in = interior(w);
    const bool outside = y >= in.yTop || y < in.yBottom;
    d.drag_y = y;
    if (outside && !d.scrolling)
        d.scrolling = WinStartTimer(core()->hab, w->handle, kDragScrollTimer, kDragScrollMs) != 0;
    if (!outside && d.scrolling) {
        WinStopTimer(core()->hab, w->handle, kDragScrollTimer);
        d.scrolling = false;
    }
    int index = 0;
    if (y >= in.yTop) {
        set_top(w, d, d.top - 1);
        index = d.top;
    } else if (y < in.yBottom) {
        set_top(w, d, d.top + 1);
        index = d.top + full_rows(w, d) - 1;
    } else {
        const int row = row_at(w, d, y);
        if (row < 0) return;
        index = d.top + row;
    }
    index = std::clamp(index, 0, count(d) - 1);
    if (index == d.cursor) return;
    d.cursor = index;
    select_range(w, d, index);
}

MRESULT list_message(Window* w, ListData& d, USHORT msg, MPARAM mp1, MPARAM mp2) {
    const SHORT index = static_cast<SHORT>(SHORT1FROMMP(mp1));
    auto valid = [&](SHORT i) { return i >= 0 && i < count(d); };
    switch (msg) {
        case LM_QUERYITEMCOUNT: return MRFROMSHORT(static_cast<USHORT>(count(d)));
        case LM_INSERTITEM: {
            if (d.items.size() >= kMaxItems) return MRFROMSHORT(static_cast<USHORT>(LIT_MEMERROR));
            const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
            Item it;
            it.text = d.items.text_for(text != nullptr ? text : "");
            it.serial = d.next_serial++;
            const int at = insert_position(d, index, it.text);
            d.items.insert(static_cast<std::size_t>(at), std::move(it));
            if (d.cursor >= at) ++d.cursor;
            if (d.anchor >= at) ++d.anchor;
            measure_item(w, d, at);
            refresh_rows(w, d);
            update_bars(w, d);
            return MRFROMSHORT(static_cast<USHORT>(at));
        }
        case LM_DELETEITEM: {
            if (!valid(index)) return MRFROMSHORT(static_cast<USHORT>(count(d)));
            set_width(d, d.items[static_cast<std::size_t>(index)], 0);
            d.items.erase(static_cast<std::size_t>(index));
            if (d.cursor == index) d.cursor = -1;
            else if (d.cursor > index) --d.cursor;
            if (d.anchor == index) d.anchor = -1;
            else if (d.anchor > index) --d.anchor;
            // Items above the view going away leave the view where it is.
            if (index < d.top) --d.top;
            d.top = std::clamp(d.top, 0, max_top(w, d));
            refresh_rows(w, d);
            update_bars(w, d);
            return MRFROMSHORT(static_cast<USHORT>(count(d)));
        }
        case LM_DELETEALL:
            d.items.clear();
            d.widths.clear();
            d.top = 0;
            d.hpos = 0;
            d.cursor = -1;
            d.anchor = -1;
            refresh_rows(w, d);
            update_bars(w, d);
            return MRFROMSHORT(TRUE);
        case LM_SETTOPINDEX:
            if (!valid(index)) return MRFROMSHORT(FALSE);
            set_top(w, d, index);
            return MRFROMSHORT(TRUE);
        case LM_QUERYTOPINDEX: return MRFROMSHORT(static_cast<USHORT>(count(d) == 0 ? LIT_NONE : d.top));
        case LM_SETITEMHANDLE:
            if (!valid(index)) return MRFROMSHORT(FALSE);
            d.items[static_cast<std::size_t>(index)].handle = LONGFROMMP(mp2);
            d.items[static_cast<std::size_t>(index)].serial = d.next_serial++;
            refresh_rows(w, d);
            return MRFROMSHORT(TRUE);
        case LM_QUERYITEMHANDLE:
            return valid(index) ? MRFROMLONG(d.items[static_cast<std::size_t>(index)].handle) : nullptr;
        case LM_SETITEMTEXT: {
            if (!valid(index)) return MRFROMSHORT(FALSE);
            const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
            Item& it = d.items[static_cast<std::size_t>(index)];
            it.text = text != nullptr ? text : "";
            it.serial = d.next_serial++;
            measure_item(w, d, index);
            refresh_rows(w, d);
            update_bars(w, d);
            return MRFROMSHORT(TRUE);
        }
        case LM_QUERYITEMTEXTLENGTH:
            if (!valid(index)) return MRFROMSHORT(static_cast<USHORT>(LIT_ERROR));
            return MRFROMSHORT(static_cast<USHORT>(
                std::min<std::size_t>(d.items[static_cast<std::size_t>(index)].text.size(), 0x7FFF)));
        case LM_QUERYITEMTEXT: {
            const SHORT max = static_cast<SHORT>(SHORT2FROMMP(mp1));
            char* buffer = static_cast<char*>(PVOIDFROMMP(mp2));
            if (!valid(index) || buffer == nullptr || max <= 0) return MRFROMSHORT(0);
            const std::string& t = d.items[static_cast<std::size_t>(index)].text;
            const std::size_t n = std::min<std::size_t>(t.size(), static_cast<std::size_t>(max - 1));
            std::memcpy(buffer, t.data(), n);
            buffer[n] = '\0';
            return MRFROMSHORT(static_cast<USHORT>(n));
        }
        case LM_SELECTITEM: {
            const bool on = SHORT1FROMMP(mp2) != 0;
            if (index == LIT_NONE) {
                for (std::size_t i = 0; i < d.items.size(); ++i) d.items[i].selected = false;
                refresh_rows(w, d);
                return MRFROMSHORT(TRUE);
            }
            if (!valid(index)) return MRFROMSHORT(FALSE);
            if (on && (w->style & (LS_MULTIPLESEL | LS_EXTENDEDSEL)) == 0) select_only(w, d, index);
            else d.items[static_cast<std::size_t>(index)].selected = on;
            if (on) d.cursor = index;
            if (on) d.anchor = index;
            refresh_rows(w, d);
            notify(w, LN_SELECT);
            return MRFROMSHORT(TRUE);
        }
        case LM_QUERYSELECTION: {
            const int from = index == LIT_FIRST ? 0 : index + 1;
            for (int i = std::max(from, 0); i < count(d); ++i)
                if (d.items[static_cast<std::size_t>(i)].selected) return MRFROMSHORT(static_cast<USHORT>(i));
            return MRFROMSHORT(static_cast<USHORT>(LIT_NONE));
        }
        case LM_SETITEMHEIGHT: {
            const USHORT h = SHORT1FROMMP(mp1);
            if (h == 0) return MRFROMSHORT(FALSE);
            measure(w, d);
            d.item_height = h;
            for (int i = 0; i < count(d); ++i) measure_item(w, d, i);
            // A new height means a new font: the owner makes it again in a fresh
            // presentation space.
            make_ps(w, d);
            d.top = std::clamp(d.top, 0, max_top(w, d));
            repaint_all(w, d);
            refresh_rows(w, d);
            update_bars(w, d);
            return MRFROMSHORT(TRUE);
        }
        case LM_QUERYVIEWCOUNT: return MRFROMSHORT(static_cast<USHORT>(full_rows(w, d)));
        default: return nullptr;
    }
}

}  // namespace

MRESULT listbox_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Window* w = find(hwnd);
    if (w == nullptr) return nullptr;
    if (msg == WM_CREATE) {
        auto data = std::make_unique<ListData>();
        ListData& d = *data;
        w->data = std::move(data);
        make_ps(w, d);
        measure(w, d);
        d.vbar = WinCreateWindow(hwnd, WC_SCROLLBAR, "", WS_VISIBLE | SBS_VERT, 0, 0, 0, 0, hwnd, HWND_TOP, kVBarId,
                                 nullptr, nullptr);
        if (w->style & LS_HORZSCROLL)
            d.hbar = WinCreateWindow(hwnd, WC_SCROLLBAR, "", WS_VISIBLE | SBS_HORZ, 0, 0, 0, 0, hwnd, HWND_TOP, kHBarId,
                                     nullptr, nullptr);
        // The list paints around its bars, never over them.
        w->style |= WS_CLIPCHILDREN;
        place_bars(w, d);
        update_bars(w, d);
        return nullptr;
    }
    ListData* d = data_of(w);
    if (d == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
        case WM_DESTROY:
            if (d->hps != NULLHANDLE) destroy_ps(d->hps);
            d->hps = NULLHANDLE;
            return nullptr;
        case WM_SIZE:
            place_bars(w, *d);
            d->top = std::clamp(d->top, 0, max_top(w, *d));
            d->hpos = std::clamp(d->hpos, 0, max_hpos(w, *d));
            repaint_all(w, *d);
            refresh_rows(w, *d);
            update_bars(w, *d);
            return nullptr;
        case WM_PAINT: paint(w, *d); return nullptr;
        case WM_CHAR: return key(w, *d, mp1, mp2);
        case WM_VSCROLL:
        case WM_HSCROLL: return scroll_command(w, *d, msg, SHORT2FROMMP(mp2), SHORT1FROMMP(mp2));
        case WM_MOUSEWHEEL: {
            const SHORT notches = static_cast<SHORT>(SHORT2FROMMP(mp2));
            set_top(w, *d, d->top - notches * kWheelRows);
            return MRFROMSHORT(TRUE);
        }
        case WM_BUTTON1DOWN:
            WinSetFocus(HWND_DESKTOP, hwnd);
            click(w, *d, static_cast<SHORT>(SHORT2FROMMP(mp1)), (SHORT2FROMMP(mp2) & KC_SHIFT) != 0);
            return MRFROMSHORT(TRUE);
        case WM_BUTTON1UP: stop_drag(w, *d); return MRFROMSHORT(TRUE);
        case WM_TIMER:
            if (SHORT1FROMMP(mp1) != kDragScrollTimer) return WinDefWindowProc(hwnd, msg, mp1, mp2);
            if (d->scrolling) drag(w, *d, d->drag_y);
            return nullptr;
        case WM_MOUSEMOVE:
            drag(w, *d, static_cast<SHORT>(SHORT2FROMMP(mp1)));
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        case WM_SETFOCUS:
            if (!SHORT1FROMMP(mp2)) stop_drag(w, *d);
            notify(w, SHORT1FROMMP(mp2) ? LN_SETFOCUS : LN_KILLFOCUS);
            return nullptr;
        default:
            if (msg >= LM_QUERYITEMCOUNT && msg <= LM_QUERYVIEWCOUNT) return list_message(w, *d, msg, mp1, mp2);
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm::core
