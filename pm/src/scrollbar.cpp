// The scroll bar class: a range, a slider position and thumb size; arrows,
// track and slider answer the mouse, the scroll keys the keyboard. Every
// action is a WM_VSCROLL or WM_HSCROLL to the owner, which moves the slider
// (SBM_SETPOS / SBM_SETSCROLLBAR) as it scrolls; only a dragged slider moves
// by itself.
#include <algorithm>

#include "core.h"

namespace pm::core {
namespace {

// The thumb keeps at least this length in pixels, unless the track itself is shorter.
constexpr int kMinThumb = 8;

// State of one bar, created at WM_CREATE and kept in w->data. The set messages hold first <= last
// and pos between them. A fresh bar has the range 0 to 0, so it shows no thumb and its mouse
// clicks do nothing.
struct BarData final : WindowData {
    SHORT first = 0;
    SHORT last = 0;
    SHORT pos = 0;
    USHORT visible = 0;  // thumb size: visible part of the whole
    USHORT total = 0;
    bool dragging = false;
    int drag_offset = 0;  // pointer position inside the thumb when the drag began
};

// Gives null for a null window and for one whose data is not there yet or is of another type;
// scrollbar_proc then falls back to the default procedure.
BarData* data_of(Window* w) { return w != nullptr ? dynamic_cast<BarData*>(w->data.get()) : nullptr; }

bool vertical(const Window* w) { return (w->style & SBS_VERT) != 0; }

// Along the bar: its length, the arrow size, the thumb's start and length,
// measured from the start of the track (top or left).
struct Geometry {
    int length = 0;
    int arrow = 0;
    int track = 0;
    int thumb_at = 0;
    int thumb_len = 0;
};

// Worked out anew from the window size and BarData at each use, so painting and hit testing agree.
// A vertical bar 16 wide and 132 high has arrows of 16 and a track of 100; visible 10 of total 50
// makes a thumb of 20, leaving a room of 80, and pos 10 in the range 0 to 40 puts the thumb at 20.
Geometry geometry(const Window* w, const BarData& d) {
    Geometry g;
    g.length = vertical(w) ? w->cy : w->cx;
    const int across = vertical(w) ? w->cx : w->cy;
    // The arrows are square until the bar gets too short; then they share it and the track is
    // empty: a length of 20 with 16 across gives arrows of 10.
    g.arrow = std::min(across, g.length / 2);
    g.track = std::max(0, g.length - 2 * g.arrow);
    const int range = std::max(0, d.last - d.first);
    // Without a usable part and whole (a zero, or a part not below the whole) the thumb takes a
    // quarter of the track.
    if (d.total > 0 && d.visible > 0 && d.visible < d.total)
        g.thumb_len = static_cast<int>(static_cast<long>(g.track) * d.visible / d.total);
    else g.thumb_len = g.track / 4;
    // The lower bound gives way on a short track because std::clamp needs its bounds in order: a
    // track of 5 gives a thumb of 5.
    g.thumb_len = std::clamp(g.thumb_len, std::min(kMinThumb, g.track), g.track);
    const int room = g.track - g.thumb_len;
    // An empty range would divide by zero, so the thumb then rests at the start. With pos at last
    // it ends flush with the track.
    g.thumb_at = range > 0 ? static_cast<int>(static_cast<long>(room) * (d.pos - d.first) / range) : 0;
    return g;
}

// A span along the bar (from its start) as a window rectangle.
RECTL span(const Window* w, int from, int to) {
    // Window coordinates count y upwards from the bottom, the bar counts from the top, so both
    // ends are flipped: 0 to 16 in a bar 100 high becomes yBottom 84, yTop 100.
    if (vertical(w)) return RECTL{0, w->cy - to, w->cx, w->cy - from};
    return RECTL{from, 0, to, w->cy};
}

void paint_arrow(HPS hps, const Window* w, int from, int size, bool towards_start) {
    RECTL box = span(w, from, from + size);
    WinFillRect(hps, &box, CLR_PALEGRAY);
    // A small triangle of stacked lines.
    const int n = std::max(1, size / 4);
    const bool on = (w->style & WS_DISABLED) == 0;
    for (int i = 0; i < n; ++i) {
        const int half = i;
        // Line i is 2i + 1 pixels wide, and this picks its place so that the tip points at the
        // near end of the bar. With size 16 there are four lines at offsets 6 to 9; towards the
        // start the one-pixel line is at 6, otherwise at 9.
        const int along = from + size / 2 - n / 2 + (towards_start ? i : n - 1 - i);
        RECTL line;
        if (vertical(w)) {
            const int mid = w->cx / 2;
            line = RECTL{mid - half, w->cy - along - 1, mid + half + 1, w->cy - along};
        } else {
            const int mid = w->cy / 2;
            line = RECTL{along, mid - half, along + 1, mid + half + 1};
        }
        WinFillRect(hps, &line, on ? CLR_BLACK : CLR_DARKGRAY);
    }
}

void paint(Window* w, BarData& d) {
    HPS hps = WinBeginPaint(w->handle, NULLHANDLE, nullptr);
    const Geometry g = geometry(w, d);
    RECTL all{0, 0, w->cx, w->cy};
    WinFillRect(hps, &all, CLR_PALEGRAY);
    paint_arrow(hps, w, 0, g.arrow, true);
    paint_arrow(hps, w, g.length - g.arrow, g.arrow, false);
    RECTL track = span(w, g.arrow, g.arrow + g.track);
    WinFillRect(hps, &track, CLR_DARKGRAY);
    // The same condition makes button_down ignore clicks, so a bar without a thumb is also one
    // that does not react.
    if ((w->style & WS_DISABLED) == 0 && d.last > d.first) {
        RECTL thumb = span(w, g.arrow + g.thumb_at, g.arrow + g.thumb_at + g.thumb_len);
        WinFillRect(hps, &thumb, CLR_BLACK);
        // One pixel less on each side leaves the black rectangle showing as an outline.
        RECTL inner{thumb.xLeft + 1, thumb.yBottom + 1, thumb.xRight - 1, thumb.yTop - 1};
        WinFillRect(hps, &inner, CLR_PALEGRAY);
    }
    WinEndPaint(hps);
}

// The owner's procedure runs before this returns, so it may already have moved the slider through
// SBM_SETPOS. A bar without an owner stays silent.
void tell_owner(Window* w, USHORT cmd, SHORT pos) {
    Window* owner = find(w->owner);
    if (owner == nullptr) return;
    send(owner, vertical(w) ? WM_VSCROLL : WM_HSCROLL, MPFROMSHORT(w->id), MPFROM2SHORT(static_cast<USHORT>(pos), cmd));
}

// Position along the bar (from its start) of a window point.
int along(const Window* w, MPARAM mp1) {
    // The casts to SHORT keep the sign: a pointer left of or below the window gives a negative
    // coordinate, not a huge one.
    const int x = static_cast<SHORT>(SHORT1FROMMP(mp1));
    const int y = static_cast<SHORT>(SHORT2FROMMP(mp1));
    // The top pixel row is cy - 1, so it maps to 0.
    return vertical(w) ? w->cy - 1 - y : x;
}

// The reverse of the thumb_at calculation in geometry: with a room of 80 and the range 0 to 40, a
// thumb start of 20 gives position 10. Clamping the start first keeps the result inside the range
// however far the pointer strays.
SHORT pos_for(const Window* w, const BarData& d, int thumb_start) {
    const Geometry g = geometry(w, d);
    const int room = g.track - g.thumb_len;
    // A thumb that fills the track has nowhere to move, and room is the divisor below.
    if (room <= 0) return d.first;
    const int at = std::clamp(thumb_start, 0, room);
    return static_cast<SHORT>(d.first + static_cast<long>(at) * (d.last - d.first) / room);
}

// Tests the parts from start to end, so each branch may rely on the earlier ones having failed.
// With arrows of 16, a length of 132 and a thumb of 20 at 20, points 16 to 35 page up, 36 to 55
// grab the thumb and 56 to 115 page down. A grab sends nothing yet; its SB_ENDSCROLL comes with
// the button release.
MRESULT button_down(Window* w, BarData& d, MPARAM mp1) {
    if ((w->style & WS_DISABLED) || d.last <= d.first) return MRFROMSHORT(TRUE);
    const Geometry g = geometry(w, d);
    const int p = along(w, mp1);
    if (p < g.arrow) tell_owner(w, SB_LINEUP, d.pos);
    else if (p >= g.length - g.arrow) tell_owner(w, SB_LINEDOWN, d.pos);
    else if (p < g.arrow + g.thumb_at) tell_owner(w, SB_PAGEUP, d.pos);
    else if (p >= g.arrow + g.thumb_at + g.thumb_len) tell_owner(w, SB_PAGEDOWN, d.pos);
    else {
        d.dragging = true;
        // Keeping the grab point stops the thumb from jumping its start to the pointer on the
        // first move.
        d.drag_offset = p - (g.arrow + g.thumb_at);
        return MRFROMSHORT(TRUE);
    }
    tell_owner(w, SB_ENDSCROLL, d.pos);
    return MRFROMSHORT(TRUE);
}

}  // namespace

MRESULT scrollbar_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Window* w = find(hwnd);
    if (w == nullptr) return nullptr;
    if (msg == WM_CREATE) {
        // Later messages need this data. The null result matters too: WinCreateWindow takes any
        // other as a refusal.
        w->data = std::make_unique<BarData>();
        return nullptr;
    }
    BarData* d = data_of(w);
    if (d == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
        case SBM_SETSCROLLBAR: {
            d->first = static_cast<SHORT>(SHORT1FROMMP(mp2));
            d->last = static_cast<SHORT>(SHORT2FROMMP(mp2));
            // std::clamp below needs its bounds in order, so a reversed range is turned round
            // before the position is fitted into it.
            if (d->last < d->first) std::swap(d->first, d->last);
            d->pos = std::clamp(static_cast<SHORT>(SHORT1FROMMP(mp1)), d->first, d->last);
            invalidate_window(w, nullptr, false);
            return MRFROMSHORT(TRUE);
        }
        case SBM_SETPOS:
            // Only the bar changes; the owner is not told, so it can send this from its own scroll
            // handling without being called again.
            d->pos = std::clamp(static_cast<SHORT>(SHORT1FROMMP(mp1)), d->first, d->last);
            invalidate_window(w, nullptr, false);
            return MRFROMSHORT(TRUE);
        case SBM_QUERYPOS: return MRFROMSHORT(static_cast<USHORT>(d->pos));
        case SBM_QUERYRANGE: return MRFROM2SHORT(static_cast<USHORT>(d->first), static_cast<USHORT>(d->last));
        case SBM_SETTHUMBSIZE:
            d->visible = SHORT1FROMMP(mp1);
            d->total = SHORT2FROMMP(mp1);
            invalidate_window(w, nullptr, false);
            return MRFROMSHORT(TRUE);
        case WM_PAINT: paint(w, *d); return nullptr;
        case WM_BUTTON1DOWN: return button_down(w, *d, mp1);
        case WM_MOUSEMOVE:
            if (d->dragging) {
                const Geometry g = geometry(w, *d);
                // Turns the pointer into a thumb start within the track: pointer 60, offset 4 and
                // arrow 16 give 40.
                const SHORT pos = pos_for(w, *d, along(w, mp1) - d->drag_offset - g.arrow);
                // Several pixels can map to one position; the owner hears only of real changes.
                if (pos != d->pos) {
                    d->pos = pos;
                    invalidate_window(w, nullptr, false);
                    tell_owner(w, SB_SLIDERTRACK, pos);
                }
            }
            return nullptr;
        case WM_BUTTON1UP:
            if (d->dragging) {
                // Cleared before the owner is told, so a mouse move handled during those calls no
                // longer drags.
                d->dragging = false;
                tell_owner(w, SB_SLIDERPOSITION, d->pos);
                tell_owner(w, SB_ENDSCROLL, d->pos);
            }
            return MRFROMSHORT(TRUE);
        case WM_CHAR: {
            // Without this each key would scroll twice, on press and on release.
            if (SHORT1FROMMP(mp1) & KC_KEYUP) return MRFROMSHORT(FALSE);
            const USHORT vk = SHORT2FROMMP(mp2);
            USHORT cmd = 0;
            if (vertical(w)) {
                if (vk == VK_UP) cmd = SB_LINEUP;
                else if (vk == VK_DOWN) cmd = SB_LINEDOWN;
                else if (vk == VK_PAGEUP) cmd = SB_PAGEUP;
                else if (vk == VK_PAGEDOWN) cmd = SB_PAGEDOWN;
            } else {
                if (vk == VK_LEFT) cmd = SB_LINELEFT;
                else if (vk == VK_RIGHT) cmd = SB_LINERIGHT;
            }
            // Zero stands for a key that does not scroll this kind of bar.
            if (cmd == 0) return WinDefWindowProc(hwnd, msg, mp1, mp2);
            tell_owner(w, cmd, d->pos);
            tell_owner(w, SB_ENDSCROLL, d->pos);
            return MRFROMSHORT(TRUE);
        }
        case WM_MOUSEWHEEL:
            if (vertical(w) && d->last > d->first) {
                const SHORT notches = static_cast<SHORT>(SHORT2FROMMP(mp2));
                // One line command per notch, each with the position as the owner left it after
                // the one before.
                for (int i = 0; i < std::abs(notches); ++i)
                    tell_owner(w, notches > 0 ? SB_LINEUP : SB_LINEDOWN, d->pos);
                return MRFROMSHORT(TRUE);
            }
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm::core
