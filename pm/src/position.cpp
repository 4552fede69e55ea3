// Window positions, sizes, z-order, visibility and enabling.
#include <algorithm>

#include "core.h"

using namespace pm::core;

namespace {

// Keeps p->children ordered from front to back: index 0 is the topmost child and the last element
// is the bottom one. With children {A, B, C}, moving C behind A first erases C and then inserts it
// after A, giving {A, C, B}.
void reorder(Window* w, HWND behind) {
    Window* p = find(w->parent);
    if (p == nullptr) return;
    auto& v = p->children;
    v.erase(std::remove(v.begin(), v.end(), w->handle), v.end());
    if (behind == HWND_BOTTOM) {
        v.push_back(w->handle);
        return;
    }
    // HWND_TOP and a handle that is not a sibling both end up as end(), which puts the window in
    // front. A window named as its own predecessor lands there too, because it was erased just
    // above.
    auto it = behind == HWND_TOP ? v.end() : std::find(v.begin(), v.end(), behind);
    if (it == v.end()) v.insert(v.begin(), w->handle);
    else v.insert(it + 1, w->handle);
}

// The rectangle is in the parent's coordinates, like w->x and w->y. Children of the desktop have
// no parent window to repaint, so they are skipped.
void invalidate_in_parent(Window* w, const RECTL& r) {
    if (w->parent == HWND_DESKTOP) return;
    invalidate_window(find(w->parent), &r, true);
}

}  // namespace

// Every check runs before the first change, so a call that fails leaves the window as it was.
// After that the order is fixed: update the record, move the surface, send the messages,
// invalidate, activate.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, SHORT x, SHORT y, SHORT cx, SHORT cy, USHORT fs) {
    Core* c = core();
    if (c == nullptr || !on_pm_thread()) return fail(PMERR_WRONG_THREAD);
    Window* w = find(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP) return fail(PMERR_INVALID_HWND);
    if ((fs & SWP_SIZE) && (cx < 0 || cy < 0)) return fail(PMERR_INVALID_PARAMETER);
    if ((fs & SWP_ZORDER) && hwndInsertBehind != HWND_TOP && hwndInsertBehind != HWND_BOTTOM &&
        find(hwndInsertBehind) == nullptr)
        return fail(PMERR_INVALID_HWND);

    // Taken before any field changes: it decides later whether the window moved, and it is the
    // area the parent must repaint where the window used to be.
    const RECTL old{w->x, w->y, w->x + w->cx, w->y + w->cy};
    const int old_cx = w->cx, old_cy = w->cy;
    const bool was_visible = (w->style & WS_VISIBLE) != 0;
    if (fs & SWP_MOVE) {
        w->x = x;
        w->y = y;
    }
    if (fs & SWP_SIZE) {
        w->cx = cx;
        w->cy = cy;
    }
    if (fs & SWP_ZORDER) reorder(w, hwndInsertBehind);
    if (fs & SWP_SHOW) w->style |= WS_VISIBLE;
    // Applied after SWP_SHOW, so a call with both flags ends up hidden.
    if (fs & SWP_HIDE) w->style &= ~WS_VISIBLE;
    const bool visible = (w->style & WS_VISIBLE) != 0;
    const bool moved = old.xLeft != w->x || old.yBottom != w->y;
    const bool sized = old_cx != w->cx || old_cy != w->cy;

    if (w->surface != 0) {
        if (moved || sized) {
            // Window y counts up from the bottom of the desktop, the backend's from the top. With
            // a desktop 768 high, y = 100 and cy = 200 give a surface top of 768 - 300 = 468. A
            // zero width or height becomes 1 for the surface only; the window keeps 0.
            const int sh = c->desktop.cy;
            c->backend->move_surface(
                w->surface, pm::backend::Rect{w->x, sh - (w->y + w->cy), std::max(w->cx, 1), std::max(w->cy, 1)});
        }
        if (visible != was_visible) c->backend->show_surface(w->surface, visible);
        if ((fs & SWP_ZORDER) && hwndInsertBehind == HWND_TOP) c->backend->raise_surface(w->surface);
    }
    if (visible != was_visible) send(w, WM_SHOW, MPFROMSHORT(visible ? TRUE : FALSE), nullptr);
    // The window procedure may destroy the window while it handles a message, which would leave w
    // dangling. The handle is therefore looked up again after each send, and a vanished window
    // still counts as success.
    if (find(hwnd) == nullptr) return TRUE;
    if (sized)
        send(w, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(old_cx), static_cast<USHORT>(old_cy)),
             MPFROM2SHORT(static_cast<USHORT>(w->cx), static_cast<USHORT>(w->cy)));
    if (find(hwnd) == nullptr) return TRUE;
    if (moved) send(w, WM_MOVE, nullptr, nullptr);
    if (find(hwnd) == nullptr) return TRUE;

    // A z-order request repaints even when the order came out the same. The old area matters only
    // if the window was showing there, the new one only if it shows now.
    if (moved || sized || visible != was_visible || (fs & SWP_ZORDER)) {
        if (was_visible) invalidate_in_parent(w, old);
        if (visible) {
            invalidate_in_parent(w, RECTL{w->x, w->y, w->x + w->cx, w->y + w->cy});
            invalidate_window(w, nullptr, true);
        }
    }
    if ((fs & SWP_ACTIVATE) && visible) activate_frame(top_level_of(w));
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
    Window* w = find(hwnd);
    if (w == nullptr) return fail(PMERR_INVALID_HWND);
    if (pswp == nullptr) return fail(PMERR_INVALID_PARAMETER);
    // The flags describe the window so that handing the record back to
    // WinSetWindowPos puts it where it was.
    *pswp = SWP{};
    pswp->fs = SWP_SIZE | SWP_MOVE;
    if (w->style & WS_MINIMIZED) pswp->fs |= SWP_MINIMIZE;
    if (w->style & WS_MAXIMIZED) pswp->fs |= SWP_MAXIMIZE;
    pswp->cx = static_cast<SHORT>(w->cx);
    pswp->cy = static_cast<SHORT>(w->cy);
    pswp->x = static_cast<SHORT>(w->x);
    pswp->y = static_cast<SHORT>(w->y);
    pswp->hwnd = hwnd;
    // HWND_TOP stands for the first child; otherwise the sibling directly in front is reported. In
    // {A, B, C}, asking about C yields B. Since fs lacks SWP_ZORDER, WinSetWindowPos ignores this
    // field unless the caller adds that flag.
    pswp->hwndInsertBehind = HWND_TOP;
    if (Window* p = find(w->parent)) {
        auto it = std::find(p->children.begin(), p->children.end(), hwnd);
        if (it != p->children.end() && it != p->children.begin()) pswp->hwndInsertBehind = *(it - 1);
    }
    return TRUE;
}

// Records are applied in array order, each on top of the result of the ones before. A failing
// record makes the return value FALSE but neither stops the rest nor undoes earlier ones.
BOOL WinSetMultWindowPos(HAB, PSWP pswp, USHORT cswp) {
    if (pswp == nullptr && cswp != 0) return fail(PMERR_INVALID_PARAMETER);
    BOOL ok = TRUE;
    for (USHORT i = 0; i < cswp; ++i) {
        const SWP& s = pswp[i];
        if (!WinSetWindowPos(s.hwnd, s.hwndInsertBehind, s.x, s.y, s.cx, s.cy, s.fs)) ok = FALSE;
    }
    return ok;
}

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl) {
    Window* w = find(hwnd);
    if (w == nullptr) return fail(PMERR_INVALID_HWND);
    if (prcl == nullptr) return fail(PMERR_INVALID_PARAMETER);
    *prcl = RECTL{0, 0, w->cx, w->cy};
    return TRUE;
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
    // The zeros and NULLHANDLE are ignored, because neither SWP_MOVE, SWP_SIZE nor SWP_ZORDER is
    // set.
    return WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE);
}

BOOL WinIsWindowVisible(HWND hwnd) {
    Window* w = find(hwnd);
    if (w == nullptr) return fail(PMERR_INVALID_HWND);
    return is_visible_tree(w) ? TRUE : FALSE;
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
    Window* w = find(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP) return fail(PMERR_INVALID_HWND);
    const bool was = (w->style & WS_DISABLED) == 0;
    if (fEnable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    // WM_ENABLE goes out only on a real change; repeating the current state returns TRUE quietly.
    if (was != (fEnable != FALSE)) {
        send(w, WM_ENABLE, MPFROMSHORT(fEnable ? TRUE : FALSE), nullptr);
        invalidate_window(w, nullptr, false);
    }
    return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd) {
    Window* w = find(hwnd);
    if (w == nullptr) return fail(PMERR_INVALID_HWND);
    // Looks at the window's own style bit only, so a disabled parent does not show up here.
    return (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}
