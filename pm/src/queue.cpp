// The message queue: posting from any thread, sending and the message loop
// (input.cpp turns the backend's events into the input messages it hands out).
#include <algorithm>
#include <chrono>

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

// What ended a wait of the loop.
enum class Woken { Posted, Event, Nothing };

// Waits for the backend's next event, at most `timeout_ms` (-1: for as long
// as it takes), unless a message is posted first. A message another thread is
// about to post (a reader thread handing over its next line) is looked for
// briefly before sleeping. Messages left in `taken` did not pass the filter;
// only new ones count.
Woken wait_for_work(Core* c, backend::Event& ev, int timeout_ms) {
    if (spin_briefly([c] {
            std::lock_guard lock(c->mutex);
            return !c->posted.empty();
        }))
        return Woken::Posted;
    {
        std::lock_guard lock(c->mutex);
        if (!c->posted.empty()) return Woken::Posted;
        c->waiting = true;
    }
    const bool got = c->display_lost ? false : c->backend->wait_event(ev, timeout_ms);
    {
        std::lock_guard lock(c->mutex);
        c->waiting = false;
    }
    return got ? Woken::Event : Woken::Nothing;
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

// A timer that is due (its window still there) as its WM_TIMER, which sets
// it going again; timers of windows that are gone are dropped.
bool take_timer(Core* c, QMSG& out, HWND filter, USHORT first, USHORT last, bool remove) {
    const ULONG now = now_ms();
    for (std::size_t i = 0; i < c->timers.size();) {
        Core::Timer& t = c->timers[i];
        if (find(t.hwnd) == nullptr) {
            c->timers.erase(c->timers.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const QMSG m = make_msg(t.hwnd, WM_TIMER, MPFROMSHORT(t.id), nullptr);
        if (static_cast<LONG>(now - t.due_ms) >= 0 && matches(m, filter, first, last)) {
            if (remove) t.due_ms = now + t.interval_ms;
            out = m;
            return true;
        }
        ++i;
    }
    return false;
}

// How long the loop may sleep before the next timer is due (-1: no timer).
int until_next_timer(const Core* c) {
    if (c->timers.empty()) return -1;
    const ULONG now = now_ms();
    LONG soonest = 0x7FFFFFFF;
    for (const Core::Timer& t : c->timers) soonest = std::min(soonest, static_cast<LONG>(t.due_ms - now));
    return static_cast<int>(std::max<LONG>(soonest, 0));
}

// Takes the next message for the loop, waiting when `wait` is set.
bool next_message(QMSG& out, HWND filter, USHORT first, USHORT last, bool remove, bool wait) {
    assert(on_pm_thread());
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
            if (wait_for_work(c, ev, static_cast<int>(kRepaintIntervalMs - since)) == Woken::Event) handle_event(ev);
            continue;
        }
        if (take_timer(c, out, filter, first, last, remove)) return true;
        if (!wait) return false;
        const Woken woken = wait_for_work(c, ev, until_next_timer(c));
        if (woken == Woken::Posted) continue;
        if (woken == Woken::Event) {
            handle_event(ev);
        } else if (c->display_lost && remove) {
            // Without a display nothing can arrive any more: end the loop.
            out = make_msg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
            return true;
        }
    }
}

}  // namespace

QMSG make_msg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    QMSG m{};
    m.hwnd = hwnd;
    m.msg = msg;
    m.mp1 = mp1;
    m.mp2 = mp2;
    m.time = now_ms();
    return m;
}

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
            if (index == 0 || index >= c->slots.size() || !c->slots[index] || c->slots[index]->handle != hwnd)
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

USHORT WinStartTimer(HAB hab, HWND hwnd, USHORT idTimer, USHORT dtTimeout) {
    Core* c = core();
    if (c == nullptr || hab != c->hab) return fail(PMERR_INVALID_HAB), 0;
    if (!on_pm_thread()) return fail(PMERR_WRONG_THREAD), 0;
    if (find(hwnd) == nullptr || hwnd == HWND_DESKTOP) return fail(PMERR_INVALID_HWND), 0;
    if (idTimer == 0) return fail(PMERR_INVALID_PARAMETER), 0;
    const ULONG due = now_ms() + dtTimeout;
    for (Core::Timer& t : c->timers)
        if (t.hwnd == hwnd && t.id == idTimer) {
            t.interval_ms = dtTimeout;
            t.due_ms = due;
            return idTimer;
        }
    c->timers.push_back(Core::Timer{hwnd, idTimer, dtTimeout, due});
    return idTimer;
}

BOOL WinStopTimer(HAB hab, HWND hwnd, USHORT idTimer) {
    Core* c = core();
    if (c == nullptr || hab != c->hab) return fail(PMERR_INVALID_HAB);
    if (!on_pm_thread()) return fail(PMERR_WRONG_THREAD);
    for (std::size_t i = 0; i < c->timers.size(); ++i)
        if (c->timers[i].hwnd == hwnd && c->timers[i].id == idTimer) {
            c->timers.erase(c->timers.begin() + static_cast<std::ptrdiff_t>(i));
            return TRUE;
        }
    return fail(PMERR_INVALID_PARAMETER);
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

BOOL WinPostMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) { return post(hwnd, msg, mp1, mp2) ? TRUE : FALSE; }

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
        case WM_CLOSE: WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr); return nullptr;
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
