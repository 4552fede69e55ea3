// The window tree: connection, classes, window creation and destruction,
// window words, texts, relations, focus and system values.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "controls.h"
#include "core.h"

namespace pm::core {
namespace {

// Deleted by WinTerminate only, never by the end of the process: a program
// that ends through exit() may still have other threads posting messages.
// Other threads read it (WinPostMsg), so it is atomic, and WinTerminate
// deletes the core only once no other thread is inside a layer call.
std::atomic<Core*> g_core{nullptr};
// The thread that called WinInitialize. Window functions check against it through on_pm_thread.
std::atomic<std::thread::id> g_pm_thread{};
// Each thread has its own last error, so a failure on one does not overwrite that of another.
thread_local ERRORID t_last_error = PMERR_OK;

// A handle holds the slot index in its low 16 bits and the slot's generation above them:
// 0x00020005 is slot 5 in its second use.
constexpr unsigned kIndexBits = 16;
// Limit on the slot table, unused slot 0 included, so that an index fits in the low bits of a
// handle.
constexpr std::size_t kMaxWindows = 0xFFFF;
// The most window data in bytes that a class may ask for in WinRegisterClass.
constexpr std::size_t kWindowWordsMax = 0x1000;

// Writes straight into the class map, without the checks on name and size that WinRegisterClass
// makes.
void register_builtin(Core& c, const char* name, PFNWP proc, USHORT cb) {
    WindowClass cls;
    cls.name = name;
    cls.proc = proc;
    cls.cb_window_data = cb;
    c.classes[name] = cls;
}

// Does nothing if the child is not in the list.
void unlink_child(Window* parent, HWND child) {
    auto& v = parent->children;
    v.erase(std::remove(v.begin(), v.end(), child), v.end());
}

// The children are kept topmost first, so the front of the list is the top. Placing behind B in A,
// B, C gives A, B, new, C. A sibling that is not in the list counts as HWND_TOP.
void insert_child(Window* parent, HWND child, HWND behind) {
    auto& v = parent->children;
    if (behind == HWND_BOTTOM) {
        v.push_back(child);
        return;
    }
    if (behind != HWND_TOP) {
        auto it = std::find(v.begin(), v.end(), behind);
        if (it != v.end()) {
            v.insert(it + 1, child);
            return;
        }
    }
    v.insert(v.begin(), child);
}

// Takes ownership of the window and puts it in the lowest free slot, adding a slot only when none
// is free. On failure the window is deleted with the parameter.
HWND allocate_handle(Core& c, std::unique_ptr<Window> w) {
    std::lock_guard lock(c.mutex);
    std::size_t index = 0;
    for (std::size_t i = 1; i < c.slots.size(); ++i) {
        if (!c.slots[i]) {
            index = i;
            break;
        }
    }
    // Index 0 can mean "none found" because the search starts at 1.
    if (index == 0) {
        if (c.slots.size() >= kMaxWindows) return NULLHANDLE;
        if (c.slots.empty()) {
            c.slots.emplace_back();  // slot 0 is never used
            c.generations.push_back(0);
        }
        index = c.slots.size();
        c.slots.emplace_back();
        c.generations.push_back(0);
    }
    // Each reuse of a slot raises its generation, so handles to the earlier window stop matching:
    // slot 5 gives 0x00010005, then 0x00020005. After 0xFFFF the count skips 0, with which a
    // handle would be the bare index.
    std::uint16_t gen = static_cast<std::uint16_t>(c.generations[index] + 1);
    if (gen == 0) gen = 1;
    c.generations[index] = gen;
    const HWND h = (static_cast<HWND>(gen) << kIndexBits) | static_cast<HWND>(index);
    // The handle must be stored before the move below empties w.
    w->handle = h;
    c.slots[index] = std::move(w);
    return h;
}

// Deletes the window, so pointers to it are dead afterwards. The generation stays, for the next
// use of the slot to count on from.
void release_handle(Core& c, HWND h) {
    std::lock_guard lock(c.mutex);
    const std::size_t index = h & 0xFFFFu;
    if (index < c.slots.size()) c.slots[index].reset();
}

}  // namespace

Core* core() { return g_core.load(); }

void set_error(ERRORID error) { t_last_error = error; }

// Returns false so that a BOOL function can return the call itself; others write fail(...), value
// to give their own failure result.
bool fail(ERRORID error) {
    t_last_error = error;
    return false;
}

bool on_pm_thread() { return g_core.load() != nullptr && std::this_thread::get_id() == g_pm_thread.load(); }

// Turns a handle into a window, or null if it is stale or unknown. The pointer lasts only until
// that window is destroyed, which any message handler may do, so code that has sent a message
// looks the handle up again before relying on it.
Window* find(HWND hwnd) {
    Core* c = g_core.load();
    if (c == nullptr || hwnd == NULLHANDLE) return nullptr;
    assert(on_pm_thread());
    // The desktop is a member of Core and has no slot.
    if (hwnd == HWND_DESKTOP) return &c->desktop;
    const std::size_t index = hwnd & 0xFFFFu;
    if (index == 0 || index >= c->slots.size()) return nullptr;
    Window* w = c->slots[index].get();
    // Comparing the whole handle also compares the generation, which catches an old handle whose
    // slot has a new window.
    if (w == nullptr || w->handle != hwnd) return nullptr;
    return w;
}

// Climbs to the ancestor whose parent is the desktop, which may be w itself; null if the chain
// breaks before that.
Window* top_level_of(Window* w) {
    while (w != nullptr && w->parent != HWND_DESKTOP) w = find(w->parent);
    return w;
}

// One hidden ancestor hides everything below it. A chain that does not reach the desktop counts as
// hidden.
bool is_visible_tree(const Window* w) {
    while (w != nullptr && w->handle != HWND_DESKTOP) {
        if ((w->style & WS_VISIBLE) == 0) return false;
        w = find(w->parent);
    }
    return w != nullptr;
}

// Calls the window's current procedure directly, past any queue, so the handler has finished when
// this returns. It uses w->proc, not the class, so subclassing takes effect.
MRESULT send(Window* w, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (w == nullptr || w->proc == nullptr) return nullptr;
    assert(on_pm_thread());
    return w->proc(w->handle, msg, mp1, mp2);
}

void set_focus(HWND hwnd) {
    Core* c = g_core.load();
    if (c->focus == hwnd) return;
    const HWND old = c->focus;
    // Stored before the messages go out, so a handler that asks for the focus already sees the new
    // window.
    c->focus = hwnd;
    if (Window* o = find(old)) send(o, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMSHORT(FALSE));
    // Looked up only now, because the handler of the window losing the focus may have destroyed
    // this one.
    if (Window* n = find(hwnd)) send(n, WM_SETFOCUS, MPFROMHWND(old), MPFROMSHORT(TRUE));
}

// Makes the frame active, telling the old one first, then settles the focus. A frame that is
// already active gets no WM_ACTIVATE but still has its focus put right.
void activate_frame(Window* frame) {
    Core* c = g_core.load();
    if (frame == nullptr) return;
    const HWND old = c->active;
    c->active = frame->handle;
    if (old != frame->handle) {
        if (Window* o = find(old)) send(o, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(frame->handle));
        send(frame, WM_ACTIVATE, MPFROMSHORT(TRUE), MPFROMHWND(old));
    }
    // The focus goes back where it was when the frame was last active.
    Window* f = find(c->focus);
    // The WM_ACTIVATE handler, or an earlier call, may have put the focus inside this frame; it is
    // then left alone.
    if (f != nullptr && top_level_of(f) == frame) return;
    HWND target = frame->focus_save;
    Window* t = find(target);
    // The saved window may be gone or belong to another frame by now. The client window is next in
    // line, then the frame itself.
    if (t == nullptr || top_level_of(t) != frame) {
        target = WinWindowFromID(frame->handle, FID_CLIENT);
        if (target == NULLHANDLE) target = frame->handle;
    }
    set_focus(target);
}

}  // namespace pm::core

using namespace pm::core;

// ---------------------------------------------------------------- connection

HAB WinInitialize(USHORT) {
    // There is one core per process, so a second call fails until WinTerminate has run.
    if (g_core.load() != nullptr) return fail(PMERR_ALREADY_INITIALIZED), NULLHANDLE;
    // Held by a unique_ptr until all is set up, so the early return below frees it.
    auto c = std::make_unique<Core>();
    std::string error;
    c->backend = pm::backend::make_backend(error);
    if (!c->backend) {
        std::fprintf(stderr, "cannot open the X display: %s\n", error.c_str());
        std::fflush(stderr);
        set_error(PMERR_NO_DISPLAY);
        return NULLHANDLE;
    }
    c->hab = 1;
    c->fonts = c->backend->enumerate_fonts();
    c->desktop.handle = HWND_DESKTOP;
    c->desktop.style = WS_VISIBLE;
    // The screen height is also what turns bottom-up window positions into surface positions in
    // WinCreateWindow.
    c->desktop.cx = c->backend->screen_width();
    c->desktop.cy = c->backend->screen_height();
    register_builtin(*c, WC_FRAME, frame_proc, 0);
    register_builtin(*c, WC_STATIC, static_proc, 0);
    register_builtin(*c, WC_MENU, menu_proc, 0);
    register_builtin(*c, kPulldownClass, pulldown_proc, 0);
    register_dialog_classes(*c);
    register_builtin(*c, WC_LISTBOX, listbox_proc, 0);
    register_builtin(*c, WC_SCROLLBAR, scrollbar_proc, 0);
    const HAB hab = c->hab;
    // The calling thread becomes the window thread. It is stored before the core is published, so
    // no thread can see a core without it.
    g_pm_thread.store(std::this_thread::get_id());
    // From here the raw pointer owns the core, until WinTerminate deletes it.
    g_core.store(c.release());
    set_error(PMERR_OK);
    return hab;
}

BOOL WinTerminate(HAB hab) {
    Core* c = g_core.load();
    if (c == nullptr || hab != c->hab || !on_pm_thread()) return fail(PMERR_INVALID_HAB);
    // Windows still existing are destroyed (top-level ones, topmost first).
    std::vector<HWND> tops = c->desktop.children;
    // Works through a copy, since each destroyed window removes itself from the desktop's
    // children.
    for (HWND h : tops) WinDestroyWindow(h);
    // The fonts go back to the backend while it still exists; it ends with the core.
    for (auto& [hps, ps] : c->spaces) {
        for (auto& [lcid, lf] : ps->fonts) c->backend->release_font(lf.font_id);
    }
    // The order matters: once the pointer is null new calls find no core, then those already
    // inside are waited for, and only then is it deleted.
    Core* ended = g_core.exchange(nullptr);
    wait_for_layer_calls();
    g_pm_thread.store(std::thread::id());
    delete ended;
    return TRUE;
}

ERRORID WinGetLastError(HAB) {
    // Reading clears the error, so a second call in a row gives PMERR_OK.
    const ERRORID e = t_last_error;
    t_last_error = PMERR_OK;
    return e;
}

// ---------------------------------------------------------------- classes

BOOL WinRegisterClass(HAB hab, PCSZ name, PFNWP proc, ULONG style, USHORT cb) {
    Core* c = core();
    if (c == nullptr || hab != c->hab) return fail(PMERR_INVALID_HAB);
    // Names beginning with # are refused, as are empty ones.
    if (name == nullptr || *name == '\0' || *name == '#' || proc == nullptr || cb > kWindowWordsMax)
        return fail(PMERR_INVALID_PARAMETER);
    // Registering a name again overwrites its entry. Windows that exist keep the procedure they
    // copied when they were created.
    WindowClass& cls = c->classes[name];
    cls.name = name;
    cls.proc = proc;
    cls.style = style;
    cls.cb_window_data = cb;
    return TRUE;
}

BOOL WinQueryClassInfo(HAB hab, PCSZ name, PCLASSINFO info) {
    Core* c = core();
    if (c == nullptr || hab != c->hab) return fail(PMERR_INVALID_HAB);
    if (name == nullptr || info == nullptr) return fail(PMERR_INVALID_PARAMETER);
    // A plain lookup, as indexing the map would add an empty class for an unknown name.
    auto it = c->classes.find(name);
    if (it == c->classes.end()) return fail(PMERR_INVALID_CLASS);
    info->flClassStyle = it->second.style;
    info->pfnWindowProc = it->second.proc;
    info->cbWindowData = it->second.cb_window_data;
    return TRUE;
}

// ---------------------------------------------------------------- windows

HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, SHORT x, SHORT y, SHORT cx, SHORT cy,
                     HWND hwndOwner, HWND hwndInsertBehind, USHORT id, PVOID pCtlData, PVOID) {
    // Checks everything first, then builds the window, gives it a handle and (for a top-level one)
    // a surface, links it to its parent and only then sends messages. Each failure undoes what was
    // done up to that point.
    Core* c = core();
    if (c == nullptr) return fail(PMERR_NO_MSG_QUEUE), NULLHANDLE;
    if (!on_pm_thread()) return fail(PMERR_WRONG_THREAD), NULLHANDLE;
    Window* parent = find(hwndParent);
    // A parent being destroyed takes no new children, since it goes through a copy of its list and
    // would miss them.
    if (parent == nullptr || parent->destroying) return fail(PMERR_INVALID_HWND), NULLHANDLE;
    if (hwndOwner != NULLHANDLE && find(hwndOwner) == nullptr) return fail(PMERR_INVALID_HWND), NULLHANDLE;
    if (pszClass == nullptr) return fail(PMERR_INVALID_CLASS), NULLHANDLE;
    auto it = c->classes.find(pszClass);
    if (it == c->classes.end()) return fail(PMERR_INVALID_CLASS), NULLHANDLE;
    if (cx < 0 || cy < 0) return fail(PMERR_INVALID_PARAMETER), NULLHANDLE;

    auto w = std::make_unique<Window>();
    w->cls = &it->second;
    // A copy of its own, so WinSubclassWindow changes this window and not its class.
    w->proc = it->second.proc;
    w->style = flStyle;
    w->id = id;
    w->text = pszName != nullptr ? pszName : "";
    w->x = x;
    w->y = y;
    w->cx = cx;
    w->cy = cy;
    w->parent = hwndParent;
    w->owner = hwndOwner;
    // The class counts bytes, and every 4 of them, rounded up, get one word wide enough for a
    // pointer: 10 bytes give 3 words.
    w->words.assign((it->second.cb_window_data + 3u) / 4u, 0);
    // Stays valid after the move below, which hands over ownership but leaves the object where it
    // is.
    Window* raw = w.get();
    const HWND h = allocate_handle(*c, std::move(w));
    if (h == NULLHANDLE) return fail(PMERR_INVALID_PARAMETER), NULLHANDLE;

    if (hwndParent == HWND_DESKTOP) {
        // Windows count y from the bottom of the screen, surfaces from the top: on a screen 768
        // high, y 100 with a height of 200 becomes 468. An empty window still gets a surface of
        // one pixel each way.
        const int sh = c->desktop.cy;
        raw->surface = c->backend->create_surface(
            pm::backend::Rect{raw->x, sh - (raw->y + raw->cy), std::max(raw->cx, 1), std::max(raw->cy, 1)}, raw->text);
        if (raw->surface == 0) {
            // The window is not in its parent's list yet, so giving up the handle undoes
            // everything.
            release_handle(*c, h);
            return fail(PMERR_NO_DISPLAY), NULLHANDLE;
        }
    }
    // Linked before WM_CREATE, so the handler can already reach the window through its parent.
    insert_child(parent, h, hwndInsertBehind);

    // WM_CREATE: a result of TRUE refuses the creation.
    set_error(PMERR_OK);
    if (LONGFROMMR(send(raw, WM_CREATE, pCtlData, nullptr)) != 0) {
        // Read before WinDestroyWindow, which may set another error. A refusal that set none is
        // reported as PMERR_INVALID_PARAMETER.
        const ERRORID why = t_last_error != PMERR_OK ? t_last_error : PMERR_INVALID_PARAMETER;
        WinDestroyWindow(h);
        return fail(why), NULLHANDLE;
    }
    // The handler may have destroyed the window, leaving raw dangling, so the handle is tested
    // before raw is used again. The same goes for WM_SIZE below.
    if (find(h) == nullptr) return fail(PMERR_INVALID_HWND), NULLHANDLE;
    if (raw->cx > 0 || raw->cy > 0)
        send(raw, WM_SIZE, MPFROM2SHORT(0, 0),
             MPFROM2SHORT(static_cast<USHORT>(raw->cx), static_cast<USHORT>(raw->cy)));
    if (find(h) == nullptr) return fail(PMERR_INVALID_HWND), NULLHANDLE;
    // Reads the style as the handlers left it, not as it was passed in.
    if (raw->style & WS_VISIBLE) {
        if (raw->surface != 0) c->backend->show_surface(raw->surface, true);
        invalidate_window(raw, nullptr, true);
    }
    return h;
}

BOOL WinDestroyWindow(HWND hwnd) {
    Core* c = core();
    if (c == nullptr || !on_pm_thread()) return fail(PMERR_WRONG_THREAD);
    Window* w = find(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP) return fail(PMERR_INVALID_HWND);
    // Handlers and owner links can lead back to a window whose destruction is under way; this ends
    // the recursion.
    if (w->destroying) return TRUE;
    w->destroying = true;
    if (c->menu_capture == hwnd) c->menu_capture = NULLHANDLE;
    // The window hears of its end first, then its children are destroyed.
    send(w, WM_DESTROY, nullptr, nullptr);
    // The handler has run, so the old pointer can no longer be relied on.
    w = find(hwnd);
    if (w == nullptr) return TRUE;
    // A copy, because each child takes itself out of the list as it goes.
    std::vector<HWND> kids = w->children;
    for (HWND k : kids) WinDestroyWindow(k);
    // Windows owned by this one go too (pull-downs, message boxes' owners' children).
    std::vector<HWND> owned;
    // Handles are collected first, as destroying empties slots during the walk. Owned windows that
    // are children of another window are left to that parent.
    for (auto& slot : c->slots)
        if (slot && slot->owner == hwnd && slot->parent == HWND_DESKTOP) owned.push_back(slot->handle);
    for (HWND o : owned) WinDestroyWindow(o);
    w = find(hwnd);
    if (w == nullptr) return TRUE;
    if (Window* p = find(w->parent)) {
        unlink_child(p, hwnd);
        // A visible child leaves a hole that its parent must repaint. A top-level window has a
        // surface of its own.
        if (w->parent != HWND_DESKTOP && (w->style & WS_VISIBLE)) {
            RECTL r{w->x, w->y, w->x + w->cx, w->y + w->cy};
            invalidate_window(p, &r, true);
        }
    }
    // Focus and activation are simply dropped; no message is sent about it.
    if (c->focus == hwnd) c->focus = NULLHANDLE;
    if (c->active == hwnd) c->active = NULLHANDLE;
    for (auto it = c->dcs.begin(); it != c->dcs.end();) {
        if (it->second == hwnd) it = c->dcs.erase(it);
        else ++it;
    }
    // A presentation space outlives its window and only loses the link to it.
    for (auto& [h, ps] : c->spaces)
        if (ps->hwnd == hwnd) ps->hwnd = NULLHANDLE;
    if (w->surface != 0) c->backend->destroy_surface(w->surface);
    // Comes last, because it deletes the window that w points to.
    release_handle(*c, hwnd);
    return TRUE;
}

BOOL WinIsWindow(HAB, HWND hwnd) {
    // Tested before find, which asserts that it runs on the window thread.
    if (!on_pm_thread()) return FALSE;
    Window* w = find(hwnd);
    // A window being destroyed no longer counts, although find still returns it.
    return w != nullptr && !w->destroying ? TRUE : FALSE;
}

PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp) {
    Window* w = find(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP || pfnwp == nullptr) return fail(PMERR_INVALID_HWND), nullptr;
    // The old procedure is handed back so that the new one can pass messages on to it.
    PFNWP old = w->proc;
    w->proc = pfnwp;
    return old;
}

HWND WinQueryWindow(HWND hwnd, SHORT cmd) {
    Window* w = find(hwnd);
    if (w == nullptr) return fail(PMERR_INVALID_HWND), NULLHANDLE;
    // Steps through the parent's list, topmost first, so +1 is the window just below. Running off
    // either end gives NULLHANDLE without setting an error.
    auto sibling = [&](int step) -> HWND {
        Window* p = find(w->parent);
        if (p == nullptr) return NULLHANDLE;
        auto& v = p->children;
        auto it = std::find(v.begin(), v.end(), hwnd);
        if (it == v.end()) return NULLHANDLE;
        const auto pos = (it - v.begin()) + step;
        if (pos < 0 || pos >= static_cast<long>(v.size())) return NULLHANDLE;
        return v[static_cast<std::size_t>(pos)];
    };
    switch (cmd) {
        case QW_NEXT: return sibling(1);
        case QW_PREV: return sibling(-1);
        case QW_TOP: return w->children.empty() ? NULLHANDLE : w->children.front();
        case QW_BOTTOM: return w->children.empty() ? NULLHANDLE : w->children.back();
        case QW_OWNER: return w->owner;
        case QW_PARENT: return w->parent;
        case QW_FRAMEOWNER: return w->owner;
        default: return fail(PMERR_INVALID_PARAMETER), NULLHANDLE;
    }
}

// Searches direct children only, from the top, so the topmost wins if an id occurs twice. An id
// that is not found gives NULLHANDLE without setting an error.
HWND WinWindowFromID(HWND hwndParent, USHORT id) {
    Window* p = find(hwndParent);
    if (p == nullptr) return fail(PMERR_INVALID_HWND), NULLHANDLE;
    for (HWND h : p->children) {
        Window* k = find(h);
        if (k != nullptr && k->id == id && !k->destroying) return h;
    }
    return NULLHANDLE;
}

HAB WinQueryAnchorBlock(HWND hwnd) {
    Core* c = core();
    return c != nullptr && find(hwnd) != nullptr ? c->hab : NULLHANDLE;
}

// ---------------------------------------------------------------- window words

namespace {

// Finds the storage for a byte offset: 8 is word 2, while 6 is refused for not being a multiple of
// 4. A class with 10 bytes of data has offsets 0, 4 and 8. QWL_USER is kept apart and exists in
// every window.
std::uintptr_t* word_slot(Window* w, SHORT index) {
    if (index == QWL_USER) return &w->user;
    if (index < 0 || index % 4 != 0) return nullptr;
    const std::size_t i = static_cast<std::size_t>(index) / 4;
    return i < w->words.size() ? &w->words[i] : nullptr;
}

}  // namespace

BOOL WinSetWindowPtr(HWND hwnd, SHORT index, PVOID p) {
    Window* w = find(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP) return fail(PMERR_INVALID_HWND);
    // This index is a window handle with a field of its own, which activate_frame reads to restore
    // the focus.
    if (index == QWL_HWNDFOCUSSAVE) {
        w->focus_save = static_cast<HWND>(reinterpret_cast<std::uintptr_t>(p));
        return TRUE;
    }
    std::uintptr_t* slot = word_slot(w, index);
    if (slot == nullptr) return fail(PMERR_INVALID_PARAMETER);
    *slot = reinterpret_cast<std::uintptr_t>(p);
    return TRUE;
}

PVOID WinQueryWindowPtr(HWND hwnd, SHORT index) {
    Window* w = find(hwnd);
    if (w == nullptr) return fail(PMERR_INVALID_HWND), nullptr;
    if (index == QWL_HWNDFOCUSSAVE) return reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(w->focus_save));
    std::uintptr_t* slot = word_slot(w, index);
    if (slot == nullptr) return fail(PMERR_INVALID_PARAMETER), nullptr;
    return reinterpret_cast<PVOID>(*slot);
}

BOOL WinSetWindowULong(HWND hwnd, SHORT index, ULONG ul) {
    if (index == QWL_STYLE) {
        Window* w = find(hwnd);
        if (w == nullptr) return fail(PMERR_INVALID_HWND);
        // Only stores the bits; nothing is shown, hidden or repainted here.
        w->style = ul;
        return TRUE;
    }
    // Shares its storage with WinSetWindowPtr, so the two overwrite each other at the same index.
    return WinSetWindowPtr(hwnd, index, reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(ul)));
}

ULONG WinQueryWindowULong(HWND hwnd, SHORT index) {
    if (index == QWL_STYLE) {
        Window* w = find(hwnd);
        return w != nullptr ? w->style : (fail(PMERR_INVALID_HWND), 0u);
    }
    // A pointer stored at this index comes back cut to the width of ULONG. A failure gives 0, with
    // the reason in the last error.
    return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(WinQueryWindowPtr(hwnd, index)));
}

BOOL WinSetWindowUShort(HWND hwnd, SHORT index, USHORT us) {
    if (index == QWS_ID) {
        Window* w = find(hwnd);
        if (w == nullptr) return fail(PMERR_INVALID_HWND);
        w->id = us;
        return TRUE;
    }
    // Fills the whole word, so its upper bits become zero, and the index must again be a multiple
    // of 4.
    return WinSetWindowULong(hwnd, index, us);
}

USHORT WinQueryWindowUShort(HWND hwnd, SHORT index) {
    if (index == QWS_ID) {
        Window* w = find(hwnd);
        return w != nullptr ? w->id : (fail(PMERR_INVALID_HWND), USHORT{0});
    }
    return static_cast<USHORT>(WinQueryWindowULong(hwnd, index));
}

// ---------------------------------------------------------------- texts

BOOL WinSetWindowText(HWND hwnd, PCSZ text) {
    Window* w = find(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP) return fail(PMERR_INVALID_HWND);
    // A null text counts as an empty one.
    w->text = text != nullptr ? text : "";
    if (w->surface != 0) core()->backend->set_title(w->surface, w->text);
    // Sent once the new text is in place, so a handler that queries it gets the new one.
    send(w, WM_SETWINDOWPARAMS, nullptr, nullptr);
    if (w->parent != HWND_DESKTOP) invalidate_window(w, nullptr, false);
    return TRUE;
}

SHORT WinQueryWindowText(HWND hwnd, SHORT cch, PCHAR buffer) {
    Window* w = find(hwnd);
    if (w == nullptr) return fail(PMERR_INVALID_HWND), SHORT{0};
    if (cch <= 0 || buffer == nullptr) return fail(PMERR_INVALID_PARAMETER), SHORT{0};
    // One byte is kept back for the terminator: "Hello" into a buffer of 4 gives "Hel" and returns
    // 3.
    const std::size_t n = std::min(w->text.size(), static_cast<std::size_t>(cch - 1));
    std::memcpy(buffer, w->text.data(), n);
    buffer[n] = '\0';
    return static_cast<SHORT>(n);
}

SHORT WinQueryWindowTextLength(HWND hwnd) {
    Window* w = find(hwnd);
    if (w == nullptr) return fail(PMERR_INVALID_HWND), SHORT{0};
    // Capped at 32767, the largest length a SHORT can return.
    return static_cast<SHORT>(std::min<std::size_t>(w->text.size(), 0x7FFF));
}

// ---------------------------------------------------------------- focus

BOOL WinSetFocus(HWND, HWND hwnd) {
    if (core() == nullptr || !on_pm_thread()) return fail(PMERR_WRONG_THREAD);
    // No window, or the desktop, means that nothing has the focus.
    if (hwnd == NULLHANDLE || hwnd == HWND_DESKTOP) {
        set_focus(NULLHANDLE);
        return TRUE;
    }
    Window* w = find(hwnd);
    if (w == nullptr) return fail(PMERR_INVALID_HWND);
    Window* top = top_level_of(w);
    if (top != nullptr && core()->active != top->handle) {
        // Set before the message, so a handler that asks for the active window sees the new one.
        core()->active = top->handle;
        send(top, WM_ACTIVATE, MPFROMSHORT(TRUE), nullptr);
    }
    // Done after the activation, so it overrides any focus the handler has chosen.
    set_focus(hwnd);
    return TRUE;
}

HWND WinQueryFocus(HWND) { return core() != nullptr ? core()->focus : NULLHANDLE; }

BOOL WinSetCapture(HWND, HWND hwnd) {
    Core* c = core();
    if (c == nullptr || !on_pm_thread()) return fail(PMERR_WRONG_THREAD);
    // NULLHANDLE is accepted and ends the capture.
    if (hwnd != NULLHANDLE && (find(hwnd) == nullptr || hwnd == HWND_DESKTOP)) return fail(PMERR_INVALID_HWND);
    c->capture = hwnd;
    return TRUE;
}

HWND WinQueryCapture(HWND) {
    Core* c = core();
    // Destroying a window does not reset capture, so a handle that has gone stale is filtered out
    // here.
    if (c == nullptr || find(c->capture) == nullptr) return NULLHANDLE;
    return c->capture;
}

BOOL WinSetActiveWindow(HWND, HWND hwnd) {
    Window* w = find(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP) return fail(PMERR_INVALID_HWND);
    // Any window of the tree will do; its top-level ancestor is activated and then raised.
    Window* top = top_level_of(w);
    activate_frame(top);
    if (top->surface != 0) core()->backend->raise_surface(top->surface);
    return TRUE;
}

HWND WinQueryActiveWindow(HWND) { return core() != nullptr ? core()->active : NULLHANDLE; }

// ---------------------------------------------------------------- system values

LONG WinQuerySysValue(HWND, SHORT iSysValue) {
    Core* c = core();
    if (c == nullptr) return fail(PMERR_NO_MSG_QUEUE), 0;
    switch (iSysValue) {
        case SV_CXSCREEN: return c->desktop.cx;
        case SV_CYSCREEN: return c->desktop.cy;
        case SV_CXBORDER:
        case SV_CYBORDER: return 1;
        case SV_CXVSCROLL:
        case SV_CYHSCROLL: return 16;
        case SV_CYMENU: return menu_bar_height();
        // Follows the system font: a font 16 high gives a title bar of 22.
        case SV_CYTITLEBAR: return system_font_height() + 6;
        case SV_CXDLGFRAME:
        case SV_CYDLGFRAME: return 4;
        case SV_CXSIZEBORDER:
        case SV_CYSIZEBORDER: return 4;
        case SV_CXICON:
        case SV_CYICON: return 32;
        case SV_ALARM: return 1;
        default: return fail(PMERR_INVALID_PARAMETER), 0;
    }
}
