// The translation of backend input into window messages: keys to the
// accelerators of the active frame, its menu or the focus; the mouse to the
// window under the pointer (or the one holding the capture); exposes, moves
// and resizes, close requests, focus changes and the loss of the display.
#include <cerrno>
#include <cstdio>

#include "core.h"

namespace pm::core {
namespace {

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
                const bool alt = (a.fs & AF_ALT) != 0, ctl = (a.fs & AF_CONTROL) != 0, shift = (a.fs & AF_SHIFT) != 0;
                if (alt != ((fs & KC_ALT) != 0) || ctl != ((fs & KC_CTRL) != 0)) continue;
                bool hit = false;
                if (a.fs & AF_VIRTUALKEY) {
                    hit = vkey != 0 && a.key == vkey && shift == ((fs & KC_SHIFT) != 0);
                } else if (a.fs & AF_CHAR) {
                    hit = ch != 0 && a.key == ch;
                }
                if (hit) {
                    post(frame->handle, WM_COMMAND, MPFROMSHORT(a.cmd), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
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
        const bool in_menu =
            hit->handle == c->menu_capture || (hit->cls != nullptr && hit->cls->name == kPulldownClass);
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

}  // namespace

void handle_event(const backend::Event& ev) {
    assert(on_pm_thread());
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

}  // namespace pm::core
