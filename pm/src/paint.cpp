// Window geometry inside surfaces, clipping, invalidation and painting, and
// the drawing calls of presentation spaces (WinFillRect, WinDrawText).
#include <algorithm>
#include <cstring>

#include "core.h"

namespace pm::core {
namespace {

using backend::Rect;

// Names the window being drawn. WinFillRect and WinDrawText set it before they call the backend,
// and it keeps those values until the next set_draw_context.
DrawContext g_draw_context;

// Works on edges rather than sizes. Rectangles that miss each other would give a negative extent,
// which is clamped to 0, so callers can test the result with empty().
Rect intersect(const Rect& a, const Rect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.cx, b.x + b.cx), y1 = std::min(a.y + a.cy, b.y + b.cy);
    return Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

bool empty(const Rect& r) { return r.cx <= 0 || r.cy <= 0; }

// Removes `hole` from every rectangle of `region`.
void subtract(std::vector<Rect>& region, const Rect& hole) {
    // Each rectangle is replaced by up to four pieces around the hole. {0,0,10,10} minus {2,3,4,4}
    // leaves {0,0,10,3} above, {0,7,10,3} below, {0,3,2,4} on the left and {6,3,4,4} on the right.
    std::vector<Rect> out;
    for (const Rect& r : region) {
        const Rect i = intersect(r, hole);
        if (empty(i)) {
            out.push_back(r);
            continue;
        }
        // The pieces above and below take the full width, those at the sides only the height of
        // the hole. That keeps them from overlapping, so no pixel is drawn twice.
        if (i.y > r.y) out.push_back(Rect{r.x, r.y, r.cx, i.y - r.y});
        if (i.y + i.cy < r.y + r.cy) out.push_back(Rect{r.x, i.y + i.cy, r.cx, r.y + r.cy - (i.y + i.cy)});
        if (i.x > r.x) out.push_back(Rect{r.x, i.y, i.x - r.x, i.cy});
        if (i.x + i.cx < r.x + r.cx) out.push_back(Rect{i.x + i.cx, i.y, r.x + r.cx - (i.x + i.cx), i.cy});
    }
    region = std::move(out);
}

// Pieces wholly outside the clip are dropped, so an empty clip leaves an empty region.
void clip_to(std::vector<Rect>& region, const Rect& clip) {
    std::vector<Rect> out;
    for (const Rect& r : region) {
        const Rect i = intersect(r, clip);
        if (!empty(i)) out.push_back(i);
    }
    region = std::move(out);
}

// Window rectangle (window coordinates) -> surface rectangle.
Rect to_surface(const Window* w, const RECTL& r) {
    // Window y runs up from the bottom edge and surface y runs down from the top, so yTop gives
    // the upper edge. In a window 100 high whose surface y is 20, a rectangle from yBottom 10 to
    // yTop 30 starts at 20 + (100 - 30) = 90 and is 20 high.
    const Rect base = surface_rect(w);
    return Rect{base.x + r.xLeft, base.y + (w->cy - r.yTop), r.xRight - r.xLeft, r.yTop - r.yBottom};
}

// Lists a parent before its children, and the children from back to front, since the child list
// holds the topmost first. A hidden window leaves out its whole subtree.
void paint_order(Window* w, std::vector<Window*>& out) {
    if ((w->style & WS_VISIBLE) == 0) return;
    out.push_back(w);
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (Window* k = find(*it)) paint_order(k, out);
}

// The result is the bounding box, so it can cover area that neither rectangle had.
RECTL union_rect(const RECTL& a, const RECTL& b) {
    return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom), std::max(a.xRight, b.xRight),
                 std::max(a.yTop, b.yTop)};
}

// A rectangle outside the window comes out inverted (right below left, or top below bottom).
// Callers must test the result with empty() before using it.
RECTL clip_rectl(const RECTL& r, LONG cx, LONG cy) {
    return RECTL{std::max<LONG>(r.xLeft, 0), std::max<LONG>(r.yBottom, 0), std::min<LONG>(r.xRight, cx),
                 std::min<LONG>(r.yTop, cy)};
}

// Inverted rectangles count as empty too, which clip_rectl relies on.
bool empty(const RECTL& r) { return r.xRight <= r.xLeft || r.yTop <= r.yBottom; }

}  // namespace

const DrawContext& current_draw_context() { return g_draw_context; }

// Only top-level windows are searched, as they are the ones that own a surface. Surface 0 means
// none and must not match a window that has no surface yet.
HWND frame_of_surface(std::uint32_t surface) {
    Core* c = core();
    if (c == nullptr || surface == 0) return NULLHANDLE;
    for (HWND h : c->desktop.children) {
        Window* w = find(h);
        if (w != nullptr && w->surface == surface) return h;
    }
    return NULLHANDLE;
}

void set_draw_context(const Window* w) {
    // Cleared first, so a null window leaves an empty context instead of the previous window's.
    g_draw_context = DrawContext{};
    if (w == nullptr) return;
    const Rect r = surface_rect(w);
    g_draw_context.hwnd = w->handle;
    const Window* top = top_level_of(const_cast<Window*>(w));
    g_draw_context.frame = top != nullptr ? top->handle : NULLHANDLE;
    g_draw_context.surface_left = r.x;
    g_draw_context.surface_top = r.y;
    g_draw_context.window_cy = w->cy;
}

// Recurses up to the top-level window, which fills its surface from 0,0 whatever its position on
// the desktop.
Rect surface_rect(const Window* w) {
    if (w == nullptr || w->parent == HWND_DESKTOP || w->handle == HWND_DESKTOP)
        return Rect{0, 0, w ? w->cx : 0, w ? w->cy : 0};
    const Window* p = find(w->parent);
    const Rect pr = surface_rect(p);
    // Turns the child's bottom-up y into a top-down one. In a parent 200 high at surface y 0, a
    // child with y 10 and cy 50 has its top edge at 200 - (10 + 50) = 140.
    return Rect{pr.x + w->x, pr.y + (p->cy - (w->y + w->cy)), w->cx, w->cy};
}

std::vector<Rect> visible_region(const Window* w) {
    // Starts with the full window rectangle and only ever cuts it down: by each ancestor, by
    // higher siblings, then by the window's own children. A hidden window, or one under a hidden
    // ancestor, yields no rectangles.
    std::vector<Rect> region;
    if (w == nullptr || !is_visible_tree(w)) return region;
    region.push_back(surface_rect(w));
    // Ancestors clip their descendants; siblings above clip where asked.
    for (const Window* a = w; a != nullptr && a->parent != HWND_DESKTOP && a->handle != HWND_DESKTOP;) {
        const Window* p = find(a->parent);
        if (p == nullptr) break;
        clip_to(region, surface_rect(p));
        // The style is tested on each ancestor as well as on the window itself, so a window lying
        // over the parent also cuts the child when the parent clips its siblings.
        if (a->style & WS_CLIPSIBLINGS) {
            for (HWND s : p->children) {
                // Siblings earlier in the list lie above this window and those after it lie below,
                // so the search ends at the window itself.
                if (s == a->handle) break;
                const Window* sw = find(s);
                if (sw != nullptr && (sw->style & WS_VISIBLE)) subtract(region, surface_rect(sw));
            }
        }
        a = p;
    }
    // Without this style the children stay in the region and are drawn over; invalidate_window
    // then marks them for painting again.
    if (w->style & WS_CLIPCHILDREN) {
        for (HWND k : w->children) {
            const Window* kw = find(k);
            if (kw != nullptr && (kw->style & WS_VISIBLE)) subtract(region, surface_rect(kw));
        }
    }
    return region;
}

// x and y are relative to w, with y running up. Children are tried topmost first and the deepest
// hit wins. Because the bounds are tested before the children, a part of a child that sticks out
// of its parent is not hit.
Window* window_at(Window* w, int x, int y) {
    if (x < 0 || y < 0 || x >= w->cx || y >= w->cy) return nullptr;
    for (HWND k : w->children) {
        Window* kw = find(k);
        if (kw == nullptr || (kw->style & WS_VISIBLE) == 0) continue;
        if (Window* hit = window_at(kw, x - kw->x, y - kw->y)) return hit;
    }
    return w;
}

void invalidate_window(Window* w, const RECTL* rect, bool include_children) {
    if (w == nullptr || w->handle == HWND_DESKTOP) return;
    RECTL r = rect != nullptr ? *rect : RECTL{0, 0, w->cx, w->cy};
    r = clip_rectl(r, w->cx, w->cy);
    if (empty(r)) return;
    // A window keeps one pending rectangle, so separate invalidations merge into their bounding
    // box.
    w->update = w->has_update ? union_rect(w->update, r) : r;
    w->has_update = true;
    // A window without WS_CLIPCHILDREN paints over its children, so they
    // always need painting again.
    if (include_children || (w->style & WS_CLIPCHILDREN) == 0) {
        for (HWND k : w->children) {
            Window* kw = find(k);
            if (kw == nullptr) continue;
            // Moves the rectangle into the child's coordinates. With r = {0,0,100,100} and a child
            // at 40,10 it becomes {-40,-10,60,90}; the recursive call clips that to the child and
            // stops if nothing is left.
            RECTL kr{r.xLeft - kw->x, r.yBottom - kw->y, r.xRight - kw->x, r.yTop - kw->y};
            invalidate_window(kw, &kr, include_children);
        }
    }
}

// Looks from the bottom top-level window upwards, parents before children, and returns the first
// window with a pending area. The order is rebuilt on each call, so changes made by a paint
// handler are seen.
HWND next_paint() {
    Core* c = core();
    std::vector<Window*> order;
    for (auto it = c->desktop.children.rbegin(); it != c->desktop.children.rend(); ++it)
        if (Window* w = find(*it)) paint_order(w, order);
    for (Window* w : order)
        if (w->has_update && is_visible_tree(w)) return w->handle;
    return NULLHANDLE;
}

// Values are packed as 0xRRGGBB. An index that is not listed gives black.
std::uint32_t rgb_of(LONG colour) {
    switch (colour) {
        case CLR_WHITE: return 0xFFFFFF;
        case CLR_BLACK: return 0x000000;
        case CLR_BACKGROUND: return 0xFFFFFF;
        case CLR_BLUE: return 0x0000FF;
        case CLR_RED: return 0xFF0000;
        case CLR_PINK: return 0xFF00FF;
        case CLR_GREEN: return 0x00FF00;
        case CLR_CYAN: return 0x00FFFF;
        case CLR_YELLOW: return 0xFFFF00;
        case CLR_NEUTRAL: return 0x000000;
        case CLR_DARKGRAY: return 0x808080;
        case CLR_DARKBLUE: return 0x000080;
        case CLR_DARKRED: return 0x800000;
        case CLR_DARKPINK: return 0x800080;
        case CLR_DARKGREEN: return 0x008000;
        case CLR_DARKCYAN: return 0x008080;
        case CLR_BROWN: return 0x808000;
        case CLR_PALEGRAY: return 0xCCCCCC;
        default: return 0x000000;
    }
}

bool valid_colour(LONG colour) { return colour >= CLR_BLACK - 1 && colour <= CLR_PALEGRAY; }

}  // namespace pm::core

using namespace pm::core;
using pm::backend::Rect;

namespace {

// The clip region a presentation space draws into now, in surface pixels.
std::vector<Rect> ps_region(PresSpace* ps, Window** wout) {
    // The window is looked up by handle on each drawing call because it may be gone since the
    // space was made. Callers must test *wout: an empty region alone can also mean a hidden or
    // covered window.
    Window* w = find(ps->hwnd);
    *wout = w;
    if (w == nullptr) return {};
    std::vector<Rect> region = visible_region(w);
    // Between WinBeginPaint and WinEndPaint drawing is also limited to the area being painted. If
    // nothing was pending that area is empty, and nothing is drawn.
    if (ps->in_paint) {
        const Rect base = surface_rect(w);
        const Rect paint{base.x + ps->paint.xLeft, base.y + (w->cy - ps->paint.yTop),
                         ps->paint.xRight - ps->paint.xLeft, ps->paint.yTop - ps->paint.yBottom};
        std::vector<Rect> out;
        for (const Rect& r : region) {
            const int x0 = std::max(r.x, paint.x), y0 = std::max(r.y, paint.y);
            const int x1 = std::min(r.x + r.cx, paint.x + paint.cx), y1 = std::min(r.y + r.cy, paint.y + paint.cy);
            if (x1 > x0 && y1 > y0) out.push_back(Rect{x0, y0, x1 - x0, y1 - y0});
        }
        region = std::move(out);
    }
    return region;
}

// Child windows draw into the surface of their top-level window; 0 means there is none.
pm::backend::SurfaceId surface_of(Window* w) {
    Window* top = top_level_of(w);
    return top != nullptr ? top->surface : 0;
}

LONG resolve_fore(PresSpace* ps, LONG c) { return c == CLR_DEFAULT ? ps->colour : c; }
LONG resolve_back(PresSpace* ps, LONG c) { return c == CLR_DEFAULT ? ps->back_colour : c; }

}  // namespace

BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) {
    if (!on_pm_thread()) return fail(PMERR_WRONG_THREAD);
    Window* w = find(hwnd);
    if (w == nullptr) return fail(PMERR_INVALID_HWND);
    // The desktop has no update area of its own, so each top-level window is invalidated in full,
    // with its children, and prcl plays no part.
    if (hwnd == HWND_DESKTOP) {
        for (HWND h : w->children) WinInvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    invalidate_window(w, prcl, fIncludeChildren != FALSE);
    return TRUE;
}

BOOL WinValidateRect(HWND hwnd, const RECTL*, BOOL fIncludeChildren) {
    Window* w = find(hwnd);
    if (w == nullptr) return fail(PMERR_INVALID_HWND);
    // Clearing the flag is enough: the old rectangle in update is read only while has_update is
    // set.
    w->has_update = false;
    if (fIncludeChildren)
        for (HWND k : w->children) WinValidateRect(k, nullptr, TRUE);
    return TRUE;
}

// prcl may be null when the caller only wants to know whether painting is pending.
BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl) {
    Window* w = find(hwnd);
    if (w == nullptr) return fail(PMERR_INVALID_HWND);
    if (prcl != nullptr) *prcl = w->has_update ? w->update : RECTL{0, 0, 0, 0};
    return w->has_update ? TRUE : FALSE;
}

BOOL WinUpdateWindow(HWND hwnd) {
    Window* w = find(hwnd);
    if (w == nullptr) return fail(PMERR_INVALID_HWND);
    // Paint this window and its descendants now, parents first.
    for (int guard = 0; guard < 1000; ++guard) {
        // Each pass searches afresh, since a paint handler may invalidate or destroy windows. The
        // limit of 1000 passes ends the loop when a handler keeps invalidating its own window.
        HWND next = NULLHANDLE;
        std::vector<Window*> todo{w};
        // A queue, so windows are visited level by level and a parent is painted before its
        // descendants.
        while (!todo.empty() && next == NULLHANDLE) {
            Window* t = todo.front();
            todo.erase(todo.begin());
            if (t->has_update && is_visible_tree(t)) next = t->handle;
            for (auto it = t->children.rbegin(); it != t->children.rend(); ++it)
                if (Window* k = find(*it)) todo.push_back(k);
        }
        if (next == NULLHANDLE) break;
        Window* target = find(next);
        const unsigned before = target->paints;
        send(target, WM_PAINT, nullptr, nullptr);
        // WinBeginPaint raises paints. If the count did not change, the handler never called it
        // and the area is still pending; dropping it keeps the loop from sending WM_PAINT to the
        // same window again.
        if (Window* again = find(next); again != nullptr && again->paints == before) again->has_update = false;
        // The handler may have destroyed the window, and w must not be used after that.
        if (find(hwnd) == nullptr) break;
    }
    return TRUE;
}

HDC WinOpenWindowDC(HWND hwnd) {
    Core* c = core();
    Window* w = find(hwnd);
    if (c == nullptr || w == nullptr || hwnd == HWND_DESKTOP) return fail(PMERR_INVALID_HWND), NULLHANDLE;
    // A window has one device context; asking again returns the same handle.
    if (w->hdc != NULLHANDLE) return w->hdc;
    w->hdc = c->next_hdc++;
    c->dcs[w->hdc] = hwnd;
    return w->hdc;
}

namespace {

// The spaces map owns the new object. cached marks a space that WinReleasePS, or WinEndPaint,
// destroys; other spaces last until destroy_ps.
HPS new_ps(HWND hwnd, HDC hdc, bool cached) {
    Core* c = core();
    auto ps = std::make_unique<PresSpace>();
    ps->handle = c->next_hps++;
    ps->hwnd = hwnd;
    ps->hdc = hdc;
    ps->cached = cached;
    // Read before the move, which leaves ps null.
    const HPS h = ps->handle;
    c->spaces[h] = std::move(ps);
    return h;
}

void drop_ps(HPS hps) {
    Core* c = core();
    auto it = c->spaces.find(hps);
    if (it == c->spaces.end()) return;
    // The fonts go back to the backend first, because their ids are lost with the entry. Pointers
    // from find_ps to this space are dead after the erase.
    for (auto& [lcid, lf] : it->second->fonts) c->backend->release_font(lf.font_id);
    c->spaces.erase(it);
}

}  // namespace

namespace pm::core {

PresSpace* find_ps(HPS hps) {
    Core* c = core();
    if (c == nullptr) return nullptr;
    assert(on_pm_thread());
    auto it = c->spaces.find(hps);
    return it == c->spaces.end() ? nullptr : it->second.get();
}

HPS create_ps_for_dc(HDC hdc) {
    Core* c = core();
    auto it = c->dcs.find(hdc);
    if (it == c->dcs.end()) return NULLHANDLE;
    // Not cached, so WinReleasePS refuses this space and WinEndPaint leaves it alive for the next
    // paint.
    return new_ps(it->second, hdc, false);
}

void destroy_ps(HPS hps) { drop_ps(hps); }

}  // namespace pm::core

HPS WinGetPS(HWND hwnd) {
    if (!on_pm_thread()) return fail(PMERR_WRONG_THREAD), NULLHANDLE;
    Window* w = find(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP) return fail(PMERR_INVALID_HWND), NULLHANDLE;
    // The space is not in a paint, so it draws into the whole visible region and leaves the
    // pending update area alone.
    return new_ps(hwnd, NULLHANDLE, true);
}

BOOL WinReleasePS(HPS hps) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr || !ps->cached) return fail(PMERR_INVALID_HPS);
    drop_ps(hps);
    return TRUE;
}

HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint) {
    if (!on_pm_thread()) return fail(PMERR_WRONG_THREAD), NULLHANDLE;
    Window* w = find(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP) return fail(PMERR_INVALID_HWND), NULLHANDLE;
    HPS h = hps;
    if (h == NULLHANDLE) {
        // A space made here is cached, so the matching WinEndPaint destroys it.
        h = new_ps(hwnd, NULLHANDLE, true);
    } else if (find_ps(h) == nullptr) {
        return fail(PMERR_INVALID_HPS), NULLHANDLE;
    }
    PresSpace* ps = find_ps(h);
    // A space passed in by the caller is redirected to this window and stays so after WinEndPaint.
    ps->hwnd = hwnd;
    ps->in_paint = true;
    // The area is copied into the space before the flag is cleared. An invalidation made during
    // painting then starts a new area and leads to another paint.
    ps->paint = w->has_update ? w->update : RECTL{0, 0, 0, 0};
    w->has_update = false;
    ++w->paints;
    if (prclPaint != nullptr) *prclPaint = ps->paint;
    if (Window* top = top_level_of(w); top != nullptr && top->surface != 0)
        core()->backend->begin_paint(top->surface, to_surface(w, ps->paint));
    return h;
}

BOOL WinEndPaint(HPS hps) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr || !ps->in_paint) return fail(PMERR_INVALID_HPS);
    ps->in_paint = false;
    // The window may have been destroyed during the paint. The backend call is then skipped, but a
    // cached space is still dropped below.
    if (Window* w = find(ps->hwnd)) {
        if (Window* top = top_level_of(w); top != nullptr && top->surface != 0)
            core()->backend->end_paint(top->surface);
    }
    if (ps->cached) drop_ps(hps);
    return TRUE;
}

BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr) return fail(PMERR_INVALID_HPS);
    if (prcl == nullptr || !valid_colour(lColor)) return fail(PMERR_INVALID_PARAMETER);
    Window* w = nullptr;
    const std::vector<Rect> region = ps_region(ps, &w);
    if (w == nullptr) return fail(PMERR_INVALID_HWND);
    const LONG colour = resolve_back(ps, lColor);
    const Rect r = to_surface(w, *prcl);
    set_draw_context(w);
    // The full rectangle goes out once for each piece of the region, with the clip limiting what
    // is drawn.
    for (const Rect& clip : region)
        core()->backend->fill_rect(surface_of(w), r, pm::backend::Colour{colour, rgb_of(colour)}, clip);
    return TRUE;
}

SHORT WinDrawText(HPS hps, SHORT cchText, PCSZ text, PRECTL prcl, LONG clrFore, LONG clrBack, USHORT flags) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr) return fail(PMERR_INVALID_HPS), SHORT{0};
    if (text == nullptr || prcl == nullptr || cchText < -1 || !valid_colour(clrFore) || !valid_colour(clrBack))
        return fail(PMERR_INVALID_PARAMETER), SHORT{0};
    // A count of -1 means the text ends with a null character; otherwise the caller's count is
    // taken as it is.
    const std::size_t len = cchText == -1 ? std::strlen(text) : static_cast<std::size_t>(cchText);
    std::string_view all(text, len);

    const pm::backend::FontInfo* info = nullptr;
    const pm::backend::FontId font = ps_font(ps, &info);
    auto& be = *core()->backend;
    const int width = prcl->xRight - prcl->xLeft;

    // With DT_WORDBREAK only the words that fit on one line are drawn; the
    // result tells the caller how far it got.
    std::size_t count = len;
    // Drawing stops at the first newline. The newline is not in the returned count, so a caller
    // drawing line by line must step over it.
    const auto nl = all.find('\n');
    if (nl != std::string_view::npos) count = nl;
    if (flags & DT_WORDBREAK) {
        // The longest run of whole words that fits; at least the first word.
        std::size_t fit = 0;
        // Starting at 1 keeps a leading space from counting as an empty word. For "ab cd ef" with
        // room for five characters, the boundaries are 2, 5 and 8: 2 and 5 fit, 8 is too wide, and
        // fit stays 5, just before the space.
        for (std::size_t i = 1; i <= count; ++i) {
            const bool boundary = i == count || all[i] == ' ';
            if (!boundary) continue;
            // The first word is taken without measuring, so a caller looping over the text moves
            // on even when the word is wider than the rectangle.
            if (fit != 0 && be.text_width(font, all.substr(0, i)) > width) break;
            fit = i;
        }
        count = fit;
    }

    // Mnemonic: "~" is not drawn, the letter after it is underlined.
    std::string shown;
    int mnemonic_at = -1;
    for (std::size_t i = 0; i < count; ++i) {
        // "E~xit" becomes "Exit" with mnemonic_at 1. Only the first "~" counts; later ones are
        // drawn, and so is one at the end, which has no letter to underline.
        if ((flags & DT_MNEMONIC) && all[i] == '~' && mnemonic_at < 0 && i + 1 < count) {
            mnemonic_at = static_cast<int>(shown.size());
            continue;
        }
        shown.push_back(all[i]);
    }
    const int tw = be.text_width(font, shown);
    const int ascent = info != nullptr ? info->ascent : 0;
    const int descent = info != nullptr ? info->descent : 0;
    const int th = ascent + descent;

    int x = prcl->xLeft;
    if (flags & DT_CENTER) x = prcl->xLeft + (width - tw) / 2;
    else if (flags & DT_RIGHT) x = prcl->xRight - tw;
    int top = prcl->yTop;
    // y still runs up here. With yTop 50, yBottom 10 and a text height of 20, top is 50 - (40 -
    // 20) / 2 = 40; an ascent of 16 then puts the baseline at 24.
    if (flags & DT_VCENTER) top = prcl->yTop - ((prcl->yTop - prcl->yBottom) - th) / 2;
    else if (flags & DT_BOTTOM) top = prcl->yBottom + th;
    const int baseline = top - ascent;

    // Only measures: the rectangle is replaced by the box of the text, and the call returns before
    // the window is looked up or anything is drawn.
    if (flags & DT_QUERYEXTENT) {
        *prcl = RECTL{x, top - th, x + tw, top};
        return static_cast<SHORT>(std::min<std::size_t>(count, 0x7FFF));
    }
    Window* w = nullptr;
    const std::vector<Rect> region = ps_region(ps, &w);
    if (w == nullptr) return fail(PMERR_INVALID_HWND), SHORT{0};
    // The text is clipped to the caller's rectangle as well as to the visible region, so a first
    // word that is too wide is cut off at the edge.
    const Rect box = to_surface(w, *prcl);
    const LONG fore = resolve_fore(ps, clrFore);
    const LONG back = resolve_back(ps, clrBack);
    const bool underline = (flags & DT_UNDERSCORE) != 0;
    const bool strike = (flags & DT_STRIKEOUT) != 0;
    const Rect base = surface_rect(w);
    set_draw_context(w);
    for (const Rect& region_part : region) {
        const int x0 = std::max(region_part.x, box.x), y0 = std::max(region_part.y, box.y);
        const int x1 = std::min(region_part.x + region_part.cx, box.x + box.cx);
        const int y1 = std::min(region_part.y + region_part.cy, box.y + box.cy);
        if (x1 <= x0 || y1 <= y0) continue;
        const Rect clip{x0, y0, x1 - x0, y1 - y0};
        // Erasing comes before the text within the same clip, or it would wipe out what was just
        // drawn.
        if (flags & DT_ERASERECT) be.fill_rect(surface_of(w), box, pm::backend::Colour{back, rgb_of(back)}, clip);
        be.draw_text(surface_of(w), font, base.x + x, base.y + (w->cy - baseline), shown,
                     pm::backend::Colour{fore, rgb_of(fore)}, underline, strike, clip);
        if (mnemonic_at >= 0) {
            // The underline starts after the width of the text before the letter and is as wide as
            // the letter. For "Exit" with letters 8 wide, "x" gives mx 8 and mw 8. It is one pixel
            // high, one pixel below the baseline.
            const int mx =
                be.text_width(font, std::string_view(shown).substr(0, static_cast<std::size_t>(mnemonic_at)));
            const int mw =
                be.text_width(font, std::string_view(shown).substr(static_cast<std::size_t>(mnemonic_at), 1));
            be.fill_rect(surface_of(w), Rect{base.x + x + mx, base.y + (w->cy - baseline) + 1, mw, 1},
                         pm::backend::Colour{fore, rgb_of(fore)}, clip);
        }
    }
    // Counts characters of the caller's text, including a "~" that was not drawn, so it can serve
    // as an offset for the next line. It is capped to fit a SHORT.
    return static_cast<SHORT>(std::min<std::size_t>(count, 0x7FFF));
}
