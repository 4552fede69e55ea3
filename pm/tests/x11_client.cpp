// A second X client for the tests: see x11_client.h.
#include "x11_client.h"

#include <chrono>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace pm::x11::testing {

XClient::XClient(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}

XClient::~XClient() {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
}

std::string XClient::wm_name(Window w) {
    char* name = nullptr;
    std::string s;
    if (XFetchName(dpy_, w, &name) && name != nullptr) s = name;
    if (name != nullptr) XFree(name);
    return s;
}

std::string XClient::text_property(Window w, const char* name, const char* type) {
    const Atom prop = XInternAtom(dpy_, name, False);
    const Atom want = XInternAtom(dpy_, type, False);
    Atom got = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string s;
    if (XGetWindowProperty(dpy_, w, prop, 0, 1024, False, want, &got, &format, &n, &after, &data) == Success &&
        data != nullptr && got == want)
        s.assign(reinterpret_cast<char*>(data), n);
    if (data != nullptr) XFree(data);
    return s;
}

long XClient::cardinal(Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    long v = -1;
    if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, name, False), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                           &after, &data) == Success &&
        data != nullptr && n == 1)
        v = *reinterpret_cast<long*>(data);
    if (data != nullptr) XFree(data);
    return v;
}

std::uint32_t XClient::pixel(Window w, int x, int y) {
    XImage* img = XGetImage(dpy_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (img == nullptr) return 0xDEADBEEF;
    const auto p = static_cast<std::uint32_t>(XGetPixel(img, 0, 0) & 0xFFFFFF);
    XDestroyImage(img);
    return p;
}

int XClient::ink(Window w, const Area& a, std::uint32_t background) {
    XImage* img = XGetImage(dpy_, w, a.x, a.y, static_cast<unsigned>(a.cx), static_cast<unsigned>(a.cy), AllPlanes,
                            ZPixmap);
    if (img == nullptr) return -1;
    int n = 0;
    for (int y = 0; y < a.cy; ++y)
        for (int x = 0; x < a.cx; ++x)
            if ((XGetPixel(img, x, y) & 0xFFFFFF) != background) ++n;
    XDestroyImage(img);
    return n;
}

void XClient::send_key(Window w, KeySym sym, unsigned state, bool press) {
    XEvent ev{};
    ev.xkey.type = press ? KeyPress : KeyRelease;
    ev.xkey.display = dpy_;
    ev.xkey.window = w;
    ev.xkey.root = DefaultRootWindow(dpy_);
    ev.xkey.keycode = XKeysymToKeycode(dpy_, sym);
    ev.xkey.state = state;
    ev.xkey.same_screen = True;
    XSendEvent(dpy_, w, True, press ? KeyPressMask : KeyReleaseMask, &ev);
    XFlush(dpy_);
}

void XClient::type_key(Window w, KeySym sym, unsigned state) {
    send_key(w, sym, state, true);
    send_key(w, sym, state, false);
}

void XClient::send_button(Window w, int x, int y, unsigned button, bool press) {
    XEvent ev{};
    ev.xbutton.type = press ? ButtonPress : ButtonRelease;
    ev.xbutton.display = dpy_;
    ev.xbutton.window = w;
    ev.xbutton.root = DefaultRootWindow(dpy_);
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.button = button;
    ev.xbutton.same_screen = True;
    XSendEvent(dpy_, w, True, press ? ButtonPressMask : ButtonReleaseMask, &ev);
    XFlush(dpy_);
}

void XClient::request_close(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    XSendEvent(dpy_, w, False, NoEventMask, &ev);
    XFlush(dpy_);
}

Window XClient::find_top_level(const std::string& title, int wait_ms) {
    constexpr int kPollMs = 20;
    for (int waited = 0;; waited += kPollMs) {
        Window root = DefaultRootWindow(dpy_), parent = 0, *kids = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(dpy_, root, &root, &parent, &kids, &n)) {
            for (unsigned i = 0; i < n && found == 0; ++i) {
                XWindowAttributes a{};
                if (wm_name(kids[i]) == title && XGetWindowAttributes(dpy_, kids[i], &a) &&
                    a.map_state == IsViewable)
                    found = kids[i];
            }
            if (kids != nullptr) XFree(kids);
        }
        if (found != 0 || waited >= wait_ms) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

}  // namespace pm::x11::testing
