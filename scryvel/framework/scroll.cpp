// Scroll state of a framework client and the frame's scroll bars.
#include "framework/scroll.h"

#include "framework/report.h"

namespace {

constexpr AssertSite kVPosInRange{"src\\SCROLL", 127, "pos <= maxrec"};
constexpr AssertSite kVBarSet{
    "src\\SCROLL", 136,
    "WinSendMsg( win->hwndVbar, SBM_SETSCROLLBAR, MPFROMSHORT(win->vScrollPos), MPFROM2SHORT(0, win->vScrollMax) )"};
constexpr AssertSite kHPosInRange{"src\\SCROLL", 156, "pos <= maxlen"};
constexpr AssertSite kHBarSet{
    "src\\SCROLL", 165,
    "WinSendMsg( win->hwndHbar, SBM_SETSCROLLBAR, MPFROMSHORT(win->hScrollPos), MPFROM2SHORT(0, win->hScrollMax) )"};

// Range of a scroll bar: count minus what fits, 0 when that is negative as a
// 16-bit number.
USHORT scroll_max(USHORT count, SHORT fits) {
    // The subtraction is done as int and then cut to 16 bits. With 25 lines fitting, 100 records
    // give 75 and 10 records give -15, so 0. A count of 40000 gives 39975, which reads as -25561
    // and also becomes 0.
    const SHORT max = static_cast<SHORT>(count - fits);
    return max < 0 ? USHORT{0} : static_cast<USHORT>(max);
}

USHORT clamp_pos(USHORT pos, USHORT max) { return pos < max ? pos : max; }

void update_bar(HWND bar, USHORT pos, USHORT max, const AssertSite& site) {
    // A frame without this bar still gets its position and range updated, because the callers
    // store both before they come here.
    if (bar == NULLHANDLE) return;
    Check(WinSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(pos), MPFROM2SHORT(0, max)) != nullptr, site);
    // A range of 0 means there is nothing to scroll to, so the bar is greyed until a later call
    // gives it a range.
    WinEnableWindow(bar, max != 0 ? TRUE : FALSE);
}

}  // namespace

void SetVScroll(APPWIN* win, USHORT pos, USHORT count) {
    Check(pos <= count, kVPosInRange);
    win->maxrec = count;
    // The order matters: the range is computed from the count just stored, and the position is
    // then cut to that range. With 100 records and 25 lines, a pos of 90 passes the check but ends
    // as 75, which puts the last record on the bottom line.
    win->vScrollMax = scroll_max(win->maxrec, win->cLines);
    win->vScrollPos = clamp_pos(pos, win->vScrollMax);
    update_bar(win->hwndVbar, win->vScrollPos, win->vScrollMax, kVBarSet);
}

void SetHScroll(APPWIN* win, USHORT pos, USHORT count) {
    Check(pos <= count, kHPosInRange);
    win->maxlen = count;
    win->hScrollMax = scroll_max(win->maxlen, win->cCols);
    win->hScrollPos = clamp_pos(pos, win->hScrollMax);
    update_bar(win->hwndHbar, win->hScrollPos, win->hScrollMax, kHBarSet);
}
