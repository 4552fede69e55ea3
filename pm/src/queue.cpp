// The message queue: posting from any thread, sending, the message loop, and
// the translation of backend input into window messages (keyboard focus,
// accelerators, menu keys, mouse hit testing, expose, close, resize).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "core.h"

namespace pm::core {
namespace {

// Posted messages come before input; the backend is polled for input at least
// every this many posted messages so that a flood of posts cannot starve it.
constexpr unsigned kPollEvery = 64;
// A window is asked to paint again at most this often while the loop waits
// for messages, so that a window changed by a flood of posted messages paints
// its changes together instead of once per message.
constexpr ULONG kRepaintIntervalMs = 15;

ULONG now_ms() {
    using namespace std::chrono;
    return static_cast<ULONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// With more than one processor to run on, a message another thread is about
// to post (a reader thread handing over its next line) usually arrives within
// microseconds: looking for it that long costs less than sleeping and being
// woken. On one processor the poster cannot run meanwhile, so nobody spins.
bool posted_soon(Core* c) {
    constexpr auto kSpin = std::chrono::microseconds(50);
    if (!several_processors()) return false;
    const auto end = std::chrono::steady_clock::now() + kSpin;
    do {
        {
            std::lock_guard lock(c->mutex);
            if (!c->posted.empty()) return true;
        }
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool matches(const QMSG& m, HWND filter, USHORT first, USHORT last) {
    if (filter != NULLHANDLE && m.hwnd != filter) return false;
    if (first == 0 && last == 0) return true;
    return m.msg >= first && m.msg <= last;
}

bool take(std::deque<QMSG>& q, QMSG& out, HWND filter, USHORT first, USHORT last, bool remove) {
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (matches(*it, filter, first, last)) {
            out = *it;
            if (remove) q.erase(it);
            return true;
        }
    }
    return false;
}

QMSG make_msg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    QMSG m{};
    m.hwnd = hwnd;
    m.msg = msg;
    m.mp1 = mp1;
    m.mp2 = mp2;
    m.time = now_ms();
    return m;
}

Window* frame_of_surface_window(backend::SurfaceId id) {
    Core* c = core();
    for (HWND h : c->desktop.children) {
        Window* w = find(h);
        if (w != nullptr && w->surface == id) return w;
    }
    return nullptr;
}

USHORT kc_modifiers(unsigned mods) {
    USHORT fs = 0;
    if (mods & backend::kModShift) fs |= KC_SHIFT;
    if (mods & backend::kModCtrl) fs |= KC_CTRL;
    if (mods & backend::kModAlt) fs |= KC_ALT;
    return fs;
}

void queue_input(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    core()->input.push_back(make_msg(hwnd, msg, mp1, mp2));
}

// Keyboard: accelerators of the active frame, then its menu, then the focus.
void key_event(const backend::Event& ev) {
    Core* c = core();
    USHORT fs = kc_modifiers(ev.modifiers);
    if (ev.vkey != 0) fs |= KC_VIRTUALKEY;
    if (ev.ch != 0) fs |= KC_CHAR;
    if (ev.key_up) fs |= KC_KEYUP;
    const USHORT ch = static_cast<USHORT>(ev.ch & 0xFFu);
    const USHORT vkey = static_cast<USHORT>(ev.vkey);

    Window* frame = find(c->active);
    if (frame == nullptr) frame = frame_of_surface_window(ev.surface);
    if (frame == nullptr) return;
    // A disabled frame (the owner of a box or dialog that is up) takes no
    // keys, not even for its menu; a key pressed before the box came up and
    // released afterwards ends nothing either.
    if (frame->style & WS_DISABLED) {
        c->alt_alone = false;
        return;
    }
    const HWND menu = frame_menu(frame);

    // Alt pressed and released alone toggles the menu bar.
    if (vkey == VK_ALT) {
        if (!ev.key_up) {
            c->alt_alone = true;
        } else if (c->alt_alone) {
            c->alt_alone = false;
            if (c->menu_capture != NULLHANDLE) menu_close(c->menu_capture);
            else if (menu != NULLHANDLE) menu_enter(menu, 0, false);
        }
        return;
    }
    if (!ev.key_up) c->alt_alone = false;

    if (c->menu_capture != NULLHANDLE) {
        if (!ev.key_up) menu_key(c->menu_capture, fs, ch, vkey);
        return;
    }
    if (!ev.key_up) {
        if (const auto* accels = frame_accels(frame)) {
            for (const ACCEL& a : *accels) {
                const bool alt = (a.fs & AF_ALT) != 0, ctl = (a.fs & AF_CONTROL) != 0,
                           shift = (a.fs & AF_SHIFT) != 0;
                if (alt != ((fs & KC_ALT) != 0) || ctl != ((fs & KC_CTRL) != 0)) continue;
                bool hit = false;
                if (a.fs & AF_VIRTUALKEY) {
                    hit = vkey != 0 && a.key == vkey && shift == ((fs & KC_SHIFT) != 0);
                } else if (a.fs & AF_CHAR) {
                    hit = ch != 0 && a.key == ch;
                }
                if (hit) {
                    post(frame->handle, WM_COMMAND, MPFROMSHORT(a.cmd),
                         MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
                    return;
                }
            }
        }
        if (menu != NULLHANDLE) {
            if (vkey == VK_F10 && (fs & (KC_ALT | KC_CTRL | KC_SHIFT)) == 0) {
                menu_enter(menu, 0, false);
                return;
            }
            if ((fs & KC_ALT) && ch != 0 && menu_mnemonic(menu, static_cast<char>(ch))) return;
        }
    }
    HWND target = c->focus;
    if (find(target) == nullptr) target = frame->handle;
    queue_input(target, WM_CHAR, MPFROM2SHORT(fs, 1), MPFROM2SHORT(ch, vkey));
}

void mouse_event(const backend::Event& ev) {
    Core* c = core();
    Window* top = frame_of_surface_window(ev.surface);
    if (top == nullptr) return;
    const int wx = ev.x;
    const int wy = top->cy - 1 - ev.y;
    Window* hit = window_at(top, wx, wy);
    // A window holding the capture gets the buttons and moves of its own
    // surface wherever the pointer is; the wheel goes where it points.
    Window* held = find(c->capture);
    const bool wheel = ev.kind == backend::Event::Kind::MouseButton && (ev.button == 4 || ev.button == 5);
    if (held != nullptr && !wheel && top_level_of(held) == top) hit = held;
    if (hit == nullptr) return;
    // Convert to the hit window's coordinates.
    const backend::Rect r = surface_rect(hit);
    const int hx = ev.x - r.x;
    const int hy = r.cy - 1 - (ev.y - r.y);
    if (c->menu_capture != NULLHANDLE && ev.kind == backend::Event::Kind::MouseButton && ev.pressed) {
        const bool in_menu = hit->handle == c->menu_capture ||
                             (hit->cls != nullptr && hit->cls->name == kPulldownClass);
        if (!in_menu) {
            menu_close(c->menu_capture);
            return;
        }
    }
    USHORT msg = WM_MOUSEMOVE;
    if (ev.kind == backend::Event::Kind::MouseButton && (ev.button == 4 || ev.button == 5)) {
        // The wheel: one message per notch, to the window under the pointer.
        if (!ev.pressed) return;
        queue_input(hit->handle, WM_MOUSEWHEEL, MPFROM2SHORT(static_cast<USHORT>(hx), static_cast<USHORT>(hy)),
                    MPFROM2SHORT(kc_modifiers(ev.modifiers), static_cast<USHORT>(ev.button == 4 ? 1 : -1)));
        return;
    }
    if (ev.kind == backend::Event::Kind::MouseButton) {
        static constexpr USHORT down[] = {WM_BUTTON1DOWN, WM_BUTTON2DOWN, WM_BUTTON3DOWN};
        static constexpr USHORT up[] = {WM_BUTTON1UP, WM_BUTTON2UP, WM_BUTTON3UP};
        if (ev.button < 1 || ev.button > 3) return;
        msg = ev.pressed ? down[ev.button - 1] : up[ev.button - 1];
        if (ev.pressed) activate_frame(top);
    }
    queue_input(hit->handle, msg, MPFROM2SHORT(static_cast<USHORT>(hx), static_cast<USHORT>(hy)),
                MPFROM2SHORT(0, static_cast<USHORT>(kc_modifiers(ev.modifiers))));
}

void configure_event(const backend::Event& ev) {
    Window* top = frame_of_surface_window(ev.surface);
    if (top == nullptr) return;
    const int sh = core()->desktop.cy;
    const int y = sh - (ev.rect.y + ev.rect.cy);
    if (ev.rect.cx == top->cx && ev.rect.cy == top->cy && ev.rect.x == top->x && y == top->y) return;
    const int old_cx = top->cx, old_cy = top->cy;
    top->x = ev.rect.x;
    top->y = y;
    if (ev.rect.cx != old_cx || ev.rect.cy != old_cy) {
        top->cx = ev.rect.cx;
        top->cy = ev.rect.cy;
        send(top, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(old_cx), static_cast<USHORT>(old_cy)),
             MPFROM2SHORT(static_cast<USHORT>(top->cx), static_cast<USHORT>(top->cy)));
        invalidate_window(top, nullptr, true);
    } else {
        send(top, WM_MOVE, nullptr, nullptr);
    }
}

void handle_event(const backend::Event& ev) {
    Core* c = core();
    using K = backend::Event::Kind;
    switch (ev.kind) {
    case K::Expose:
        if (Window* top = frame_of_surface_window(ev.surface)) {
            RECTL r{ev.rect.x, top->cy - (ev.rect.y + ev.rect.cy), ev.rect.x + ev.rect.cx, top->cy - ev.rect.y};
            invalidate_window(top, &r, true);
        }
        break;
    case K::Key: key_event(ev); break;
    case K::MouseButton:
    case K::MouseMove: mouse_event(ev); break;
    case K::Close:
        if (Window* top = frame_of_surface_window(ev.surface)) queue_input(top->handle, WM_CLOSE, nullptr, nullptr);
        break;
    case K::Configure: configure_event(ev); break;
    case K::FocusIn:
        if (Window* top = frame_of_surface_window(ev.surface)) activate_frame(top);
        break;
    case K::FocusOut: break;
    case K::DisplayLost:
        // The program ends through its message loop; say why, once.
        if (!c->display_lost)
            std::fprintf(stderr, "%s: the connection to the display was lost\n", program_invocation_short_name);
        c->display_lost = true;
        queue_input(NULLHANDLE, WM_QUIT, nullptr, nullptr);
        break;
    case K::BoxAnswered:
        // Wakes the loop of the box, which then reads the answer.
        queue_input(NULLHANDLE, WM_NULL, nullptr, nullptr);
        break;
    case K::None: break;
    }
}

// Takes the next posted message. Posted messages are moved out of the shared
// queue in batches, so the lock is taken once per batch, not per message;
// `taken` always holds older messages than `posted`, so order is kept.
bool take_posted(Core* c, QMSG& out, HWND filter, USHORT first, USHORT last, bool remove) {
    if (take(c->taken, out, filter, first, last, remove)) return true;
    {
        std::lock_guard lock(c->mutex);
        if (c->posted.empty()) return false;
        if (c->taken.empty()) {
            c->taken.swap(c->posted);
        } else {
            c->taken.insert(c->taken.end(), c->posted.begin(), c->posted.end());
            c->posted.clear();
        }
    }
    return take(c->taken, out, filter, first, last, remove);
}

// Takes the next message for the loop, waiting when `wait` is set.
bool next_message(QMSG& out, HWND filter, USHORT first, USHORT last, bool remove, bool wait) {
    Core* c = core();
    for (;;) {
        if (c->polls_skipped < kPollEvery && take_posted(c, out, filter, first, last, remove)) {
            ++c->polls_skipped;
            return true;
        }
        c->polls_skipped = 0;
        backend::Event ev;
        bool any_event = false;
        while (!c->display_lost && c->backend->wait_event(ev, 0)) {
            handle_event(ev);
            any_event = true;
            // Keys typed ahead go to the focus of the time they are read,
            // which the input before them may change (Tab in a dialog).
            if (!c->input.empty()) break;
        }
        if (take(c->input, out, filter, first, last, remove)) return true;
        if (take_posted(c, out, filter, first, last, remove)) return true;
        if (any_event) continue;
        const HWND paint = next_paint();
        if (paint != NULLHANDLE && (filter == NULLHANDLE || filter == paint) &&
            matches(make_msg(paint, WM_PAINT, nullptr, nullptr), filter, first, last)) {
            Window* pw = find(paint);
            const ULONG now = now_ms();
            const ULONG since = now - pw->last_paint_ms;
            if (!wait || since >= kRepaintIntervalMs) {
                pw->last_paint_ms = now;
                out = make_msg(paint, WM_PAINT, nullptr, nullptr);
                return true;
            }
            // Painted a moment ago: let more changes and input come first.
            if (posted_soon(c)) continue;
            {
                std::lock_guard lock(c->mutex);
                if (!c->posted.empty()) continue;
                c->waiting = true;
            }
            const bool got = c->display_lost ? false : c->backend->wait_event(ev, static_cast<int>(kRepaintIntervalMs - since));
            {
                std::lock_guard lock(c->mutex);
                c->waiting = false;
            }
            if (got) handle_event(ev);
            continue;
        }
        if (!wait) return false;
        if (posted_soon(c)) continue;
        {
            std::lock_guard lock(c->mutex);
            // Messages left in `taken` did not pass the filter; only new ones count.
            if (!c->posted.empty()) continue;
            c->waiting = true;
        }
        const bool got = c->display_lost ? false : c->backend->wait_event(ev, -1);
        {
            std::lock_guard lock(c->mutex);
            c->waiting = false;
        }
        if (got) {
            handle_event(ev);
        } else if (c->display_lost && remove) {
            // Without a display nothing can arrive any more: end the loop.
            out = make_msg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
            return true;
        }
    }
}

}  // namespace

bool post(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    // A thread frozen by a critical section must not hold on to the core.
    LayerCall call;
    Core* c = core();
    if (c == nullptr) return fail(PMERR_NO_MSG_QUEUE);
    bool wake = false;
    {
        std::lock_guard lock(c->mutex);
        if (hwnd != NULLHANDLE && hwnd != HWND_DESKTOP) {
            const std::size_t index = hwnd & 0xFFFFu;
            if (index == 0 || index >= c->slots.size() || !c->slots[index] ||
                c->slots[index]->handle != hwnd)
                return fail(PMERR_INVALID_HWND);
        }
        c->posted.push_back(make_msg(hwnd, msg, mp1, mp2));
        wake = c->waiting;
    }
    if (wake) c->backend->wake();
    return true;
}

}  // namespace pm::core

using namespace pm::core;

HMQ WinCreateMsgQueue(HAB hab, SHORT cmsg) {
    Core* c = core();
    if (c == nullptr || hab != c->hab) return fail(PMERR_INVALID_HAB), NULLHANDLE;
    if (!on_pm_thread()) return fail(PMERR_WRONG_THREAD), NULLHANDLE;
    if (cmsg < 0) return fail(PMERR_INVALID_PARAMETER), NULLHANDLE;
    if (c->hmq != NULLHANDLE) return fail(PMERR_MSG_QUEUE_ALREADY_EXISTS), NULLHANDLE;
    // The queue grows as needed: a posted message is never refused for room.
    c->hmq = 1;
    return c->hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
    Core* c = core();
    if (c == nullptr || hmq == NULLHANDLE || hmq != c->hmq) return fail(PMERR_NO_MSG_QUEUE);
    std::lock_guard lock(c->mutex);
    c->posted.clear();
    c->taken.clear();
    c->input.clear();
    c->hmq = NULLHANDLE;
    return TRUE;
}

BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, USHORT first, USHORT last) {
    Core* c = core();
    if (c == nullptr || hab != c->hab || c->hmq == NULLHANDLE) return fail(PMERR_NO_MSG_QUEUE);
    if (!on_pm_thread()) return fail(PMERR_WRONG_THREAD);
    if (pqmsg == nullptr) return fail(PMERR_INVALID_PARAMETER);
    next_message(*pqmsg, hwndFilter, first, last, true, true);
    return pqmsg->msg == WM_QUIT ? FALSE : TRUE;
}

BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, USHORT first, USHORT last, USHORT fs) {
    Core* c = core();
    if (c == nullptr || hab != c->hab || c->hmq == NULLHANDLE) return fail(PMERR_NO_MSG_QUEUE);
    if (!on_pm_thread()) return fail(PMERR_WRONG_THREAD);
    if (pqmsg == nullptr) return fail(PMERR_INVALID_PARAMETER);
    return next_message(*pqmsg, hwndFilter, first, last, (fs & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

MRESULT WinDispatchMsg(HAB, PQMSG pqmsg) {
    if (pqmsg == nullptr || !on_pm_thread()) return nullptr;
    Window* w = find(pqmsg->hwnd);
    if (w == nullptr || pqmsg->hwnd == HWND_DESKTOP) return nullptr;
    const unsigned paints = w->paints;
    MRESULT r = send(w, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
    if (pqmsg->msg == WM_PAINT) {
        // A window that did not paint must not be asked again and again;
        // one that did keeps what was invalidated while it painted.
        Window* again = find(pqmsg->hwnd);
        if (again != nullptr && again->paints == paints) again->has_update = false;
    }
    return r;
}

BOOL WinPostMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    return post(hwnd, msg, mp1, mp2) ? TRUE : FALSE;
}

MRESULT WinSendMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (core() == nullptr) return fail(PMERR_NO_MSG_QUEUE), nullptr;
    if (!on_pm_thread()) return fail(PMERR_WRONG_THREAD), nullptr;
    Window* w = find(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP) return fail(PMERR_INVALID_HWND), nullptr;
    return send(w, msg, mp1, mp2);
}

MRESULT WinDefWindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Window* w = find(hwnd);
    if (w == nullptr) return fail(PMERR_INVALID_HWND), nullptr;
    switch (msg) {
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return nullptr;
    case WM_PAINT: {
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        WinEndPaint(hps);
        return nullptr;
    }
    case WM_CHAR: {
        // Keys a window does not use travel up to its owner (or parent).
        HWND up = w->owner != NULLHANDLE ? w->owner : w->parent;
        if (up == HWND_DESKTOP || find(up) == nullptr) return nullptr;
        return send(find(up), msg, mp1, mp2);
    }
    case WM_BUTTON1DOWN:
        if (Window* top = top_level_of(w)) activate_frame(top);
        return nullptr;
    case WM_MOUSEWHEEL: {
        // A window that does not scroll leaves the wheel to its parent.
        if (w->parent == HWND_DESKTOP || find(w->parent) == nullptr) return nullptr;
        return send(find(w->parent), msg, mp1, mp2);
    }
    default: return nullptr;
    }
}
