// A second X client for the tests: see x11_client.h.
#include "x11_client.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace pm::x11::testing {
namespace {

// Xlib has one error handler per process, and the PM backend under test may
// share the process: errors on a test client's connection are recorded with
// that client, errors on any other connection go on to the handler that was
// in place before.
std::mutex g_mutex;  // guards g_clients and the error lists it points to
// Holds a pointer to the errors_ member of each connected client, from its constructor to its
// destructor. XClient cannot be copied, so the address stays valid for that span.
std::map<Display*, std::vector<XClient::Error>*> g_clients;
// Atomic because the handlers read it on whichever thread runs into an error, without taking
// g_install_mutex.
std::atomic<XErrorHandler> g_previous{nullptr};
std::atomic<XIOErrorHandler> g_previous_io{nullptr};
// Makes swapping a handler and storing the one it replaced a single step, should two threads
// install at once.
std::mutex g_install_mutex;

bool is_client(Display* dpy) {
    std::lock_guard lock(g_mutex);
    return g_clients.count(dpy) != 0;
}

// Xlib calls this from inside whatever call reads the error, XSync included. g_mutex is not
// recursive, so code here must never hold it across an Xlib call that waits for the server. The
// lock is also released before the previous handler runs, so foreign code is not called under it.
int record_error(Display* dpy, XErrorEvent* e) {
    {
        std::lock_guard lock(g_mutex);
        auto it = g_clients.find(dpy);
        if (it != g_clients.end()) {
            it->second->push_back({e->serial, e->error_code, e->request_code, e->minor_code, e->resourceid});
            return 0;
        }
    }
    XErrorHandler previous = g_previous.load();
    return previous != nullptr ? previous(dpy, e) : 0;
}

// Xlib's own handler for a lost connection ends the process; a client's lost
// connection only marks the client (its exit handler), others are left to the
// handler before.
int note_lost_connection(Display* dpy) {
    if (is_client(dpy)) return 0;
    XIOErrorHandler previous = g_previous_io.load();
    return previous != nullptr ? previous(dpy) : 0;
}

// Puts the recording handlers in place, again when the backend has since set
// its own (WinInitialize after the client was made); the backend's handlers
// then get the errors of the backend's connection.
void install_handler() {
    std::lock_guard lock(g_install_mutex);
    XErrorHandler previous = XSetErrorHandler(record_error);
    // Storing record_error as its own predecessor would make it call itself without end. If the
    // backend has set handler B, the first call gets B back and keeps it; the next call gets
    // record_error back and leaves B stored.
    if (previous != record_error) g_previous = previous;
    XIOErrorHandler previous_io = XSetIOErrorHandler(note_lost_connection);
    if (previous_io != note_lost_connection) g_previous_io = previous_io;
}

// Drops the BadWindow errors on requests from serial `from` on: windows of
// other programs that went away while they were looked at.
void forget_vanished_windows(std::vector<XClient::Error>& errors, unsigned long from) {
    std::lock_guard lock(g_mutex);
    // With `from` 200, a BadWindow at serial 150 stays, one at 203 goes, and a BadMatch at 204
    // stays.
    std::erase_if(errors, [&](const XClient::Error& e) { return e.serial >= from && e.error_code == BadWindow; });
}

}  // namespace

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Tested before the clock, so the condition runs at least once even with a limit of zero,
        // and once more after the last sleep.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

XClient::XClient(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
    if (dpy_ == nullptr) return;
    install_handler();
    {
        std::lock_guard lock(g_mutex);
        g_clients[dpy_] = &errors_;
    }
    // Without this, Xlib ends the process when the server goes away.
    XSetIOErrorExitHandler(dpy_, on_connection_lost, this);
}

XClient::~XClient() {
    if (dpy_ == nullptr) return;
    // Errors still on their way are recorded here, not left to the previous
    // handler once the connection is no longer known.
    if (!lost_) XSync(dpy_, False);
    {
        std::lock_guard lock(g_mutex);
        // Must come before errors_ is destroyed, or the handler could write into a dead vector. It
        // also keeps a later connection that gets the same Display address from being taken for
        // this client.
        g_clients.erase(dpy_);
    }
    XCloseDisplay(dpy_);
}

// Xlib calls this after note_lost_connection has returned. Because it returns too, the interrupted
// Xlib call comes back to its caller as a failure, and the methods here test lost_ before they
// make further requests.
void XClient::on_connection_lost(Display*, void* self) { static_cast<XClient*>(self)->lost_ = true; }

std::string XClient::wm_name(Window w) {
    if (lost_) return {};
    install_handler();
    char* name = nullptr;
    std::string s;
    // Xlib allocates the name, so it is copied into `s` and then released with XFree. A window
    // that is gone yields an empty string and leaves a BadWindow in the error list.
    if (XFetchName(dpy_, w, &name) && name != nullptr) s = name;
    if (name != nullptr) XFree(name);
    return s;
}

std::string XClient::text_property(Window w, const char* name, const char* type) {
    if (lost_) return {};
    install_handler();
    const Atom prop = XInternAtom(dpy_, name, False);
    const Atom want = XInternAtom(dpy_, type, False);
    Atom got = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string s;
    // The length is counted in 32-bit units, so at most 4096 bytes are read and a longer text is
    // cut there. On a type mismatch the call still succeeds but delivers no value, hence the
    // comparison of `got` with `want`.
    if (XGetWindowProperty(dpy_, w, prop, 0, 1024, False, want, &got, &format, &n, &after, &data) == Success &&
        data != nullptr && got == want)
        s.assign(reinterpret_cast<char*>(data), n);
    if (data != nullptr) XFree(data);
    return s;
}

long XClient::cardinal(Window w, const char* name) {
    if (lost_) return -1;
    install_handler();
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    long v = -1;
    // Asks for one 32-bit unit, so a property holding several values yields its first. Xlib hands
    // out format 32 items as C longs, even where a long has 64 bits, which is why the value is
    // read through a long pointer.
    if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, name, False), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                           &after, &data) == Success &&
        data != nullptr && n == 1)
        v = *reinterpret_cast<long*>(data);
    if (data != nullptr) XFree(data);
    return v;
}

std::uint32_t XClient::pixel(Window w, int x, int y) {
    if (lost_) return 0xDEADBEEF;
    install_handler();
    XImage* img = XGetImage(dpy_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (img == nullptr) return 0xDEADBEEF;
    // The mask clears the top byte, so a real pixel can never equal the 0xDEADBEEF that reports
    // failure.
    const auto p = static_cast<std::uint32_t>(XGetPixel(img, 0, 0) & 0xFFFFFF);
    XDestroyImage(img);
    return p;
}

// Fetches the whole area in one request and counts in the copy, whose coordinates start at 0,0
// wherever the area lies. `background` must have a zero top byte to match the masked pixels. In a
// 10 by 4 area with 37 background pixels the result is 3.
int XClient::ink(Window w, const Area& a, std::uint32_t background) {
    if (lost_) return -1;
    install_handler();
    XImage* img =
        XGetImage(dpy_, w, a.x, a.y, static_cast<unsigned>(a.cx), static_cast<unsigned>(a.cy), AllPlanes, ZPixmap);
    if (img == nullptr) return -1;
    int n = 0;
    for (int y = 0; y < a.cy; ++y)
        for (int x = 0; x < a.cx; ++x)
            if ((XGetPixel(img, x, y) & 0xFFFFFF) != background) ++n;
    XDestroyImage(img);
    return n;
}

bool XClient::send(Window w, bool propagate, long mask, XEvent& ev, Input input) {
    if (dpy_ == nullptr || lost_) return false;
    install_handler();
    // The number the next request will carry, so nothing may use the connection between here and
    // XSendEvent. If it is 57, the event is request 57 and XSync comes after it; an error with
    // serial 57 then belongs to this event and to no earlier request.
    const unsigned long serial = NextRequest(dpy_);
    XSendEvent(dpy_, w, propagate ? True : False, mask, &ev);
    // A round trip: the server has answered the event before the call returns.
    XSync(dpy_, False);
    if (lost_) return false;
    // Taken only after XSync, during which record_error needs the same lock.
    std::lock_guard lock(g_mutex);
    auto failed = std::find_if(errors_.begin(), errors_.end(), [&](const Error& e) { return e.serial == serial; });
    if (failed == errors_.end()) return true;
    // Only a BadWindow about `w` itself is forgiven, by removing it from the list; other errors
    // stay for error_report(). The result is false either way, since the event was not delivered.
    if (input == Input::MayClose && failed->error_code == BadWindow && failed->resource == w) errors_.erase(failed);
    return false;
}

bool XClient::send_key(Window w, KeySym sym, unsigned state, bool press, Input input) {
    if (dpy_ == nullptr || lost_) return false;
    XEvent ev{};
    ev.xkey.type = press ? KeyPress : KeyRelease;
    ev.xkey.display = dpy_;
    ev.xkey.window = w;
    ev.xkey.root = DefaultRootWindow(dpy_);
    // A keycode names a key, not a symbol: a shifted symbol also needs ShiftMask in `state`, or
    // the receiver reads the unshifted one.
    ev.xkey.keycode = XKeysymToKeycode(dpy_, sym);
    ev.xkey.state = state;
    ev.xkey.same_screen = True;
    return send(w, true, press ? KeyPressMask : KeyReleaseMask, ev, input);
}

bool XClient::type_key(Window w, KeySym sym, unsigned state, Input input) {
    if (!send_key(w, sym, state, true, input)) return false;
    // The result is dropped because the press may already have closed the window, and the press
    // alone decides the return value. With Input::Ordinary a failed release is still recorded as
    // an error.
    send_key(w, sym, state, false, input);
    return true;
}

bool XClient::send_button(Window w, int x, int y, unsigned button, bool press, Input input, unsigned state) {
    if (dpy_ == nullptr || lost_) return false;
    XEvent ev{};
    ev.xbutton.type = press ? ButtonPress : ButtonRelease;
    ev.xbutton.display = dpy_;
    ev.xbutton.window = w;
    ev.xbutton.root = DefaultRootWindow(dpy_);
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.button = button;
    ev.xbutton.state = state;
    ev.xbutton.same_screen = True;
    return send(w, true, press ? ButtonPressMask : ButtonReleaseMask, ev, input);
}

bool XClient::click(Window w, int x, int y, unsigned button, Input input, unsigned state) {
    if (!send_button(w, x, y, button, true, input, state)) return false;
    send_button(w, x, y, button, false, input, state);
    return true;
}

bool XClient::request_close(Window w) {
    if (dpy_ == nullptr || lost_) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever events that client selected.
    return send(w, false, NoEventMask, ev, Input::MayClose);
}

std::vector<Window> XClient::top_levels(const std::string& title) {
    std::vector<Window> found;
    if (dpy_ == nullptr || lost_) return found;
    install_handler();
    // Marks where this scan begins, so that BadWindow errors recorded by earlier requests survive
    // the cleanup at the end.
    const unsigned long start = NextRequest(dpy_);
    Window root = DefaultRootWindow(dpy_), parent = 0, *kids = nullptr;
    unsigned n = 0;
    // Only direct children of the root are listed, in stacking order from the bottom up, so the
    // first match in `found` is the lowest one.
    if (XQueryTree(dpy_, root, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a{};
            if (wm_name(kids[i]) == title && XGetWindowAttributes(dpy_, kids[i], &a) && a.map_state == IsViewable)
                found.push_back(kids[i]);
        }
        if (kids != nullptr) XFree(kids);
    }
    XSync(dpy_, False);
    forget_vanished_windows(errors_, start);
    return found;
}

Window XClient::find_top_level(const std::string& title, int wait_ms) {
    if (dpy_ == nullptr) return 0;
    Window found = 0;
    wait_until(
        [&] {
            // Ends the wait at once on a lost connection, as no window can appear any more;
            // `found` is then still 0.
            if (lost_) return true;
            const std::vector<Window> all = top_levels(title);
            if (!all.empty()) found = all.front();
            return found != 0;
        },
        std::chrono::milliseconds(wait_ms));
    return found;
}

XClient::Area XClient::screen_area(Window w) {
    Area a;
    XWindowAttributes attrs{};
    Window child = 0;
    // The window can vanish between the two requests, so the size is filled in only when both
    // succeed. The position is that of the window's inner origin, translated from its 0,0 to root
    // coordinates, and the size leaves out the border.
    if (dpy_ != nullptr && !lost_ && XGetWindowAttributes(dpy_, w, &attrs) &&
        XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &a.x, &a.y, &child)) {
        a.cx = attrs.width;
        a.cy = attrs.height;
    }
    return a;
}

// Asks the owner to convert the selection into a property on a temporary window, waits for its
// SelectionNotify, then reads the property. The calling thread blocks meanwhile, up to kWaitLimit,
// so the owner must handle its events on another thread or in another process.
std::optional<std::string> XClient::selection(const char* selection, const char* target) {
    if (dpy_ == nullptr || lost_) return std::nullopt;
    const Atom sel = XInternAtom(dpy_, selection, False), type = XInternAtom(dpy_, target, False);
    const Atom property = XInternAtom(dpy_, "VELMORA_TEST_PASTE", False);
    // A window of our own receives the text, as a program that pastes does.
    const Window me = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(dpy_, sel, type, property, me, CurrentTime);
    XFlush(dpy_);
    std::optional<std::string> text;
    XEvent ev{};
    const bool answered = wait_until([&] { return XCheckTypedWindowEvent(dpy_, me, SelectionNotify, &ev) == True; });
    // A property of None is the refusal, sent by the owner, or by the server when nobody owns the
    // selection.
    if (answered && ev.xselection.property != None) {
        Atom got = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Reads up to 64 MiB (1 << 24 units of four bytes) and deletes the property once it is
        // read to the end. Data that is not format 8, such as the INCR notice of a transfer in
        // pieces, gives no text.
        if (XGetWindowProperty(dpy_, me, property, 0, 1 << 24, True, AnyPropertyType, &got, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && format == 8)
            text = std::string(reinterpret_cast<const char*>(data), count);
        if (data != nullptr) XFree(data);
    }
    XDestroyWindow(dpy_, me);
    XSync(dpy_, False);
    return text;
}

std::vector<XClient::Error> XClient::errors() {
    if (dpy_ != nullptr && !lost_) {
        // Comes before XSync so that errors still on their way reach record_error and not a
        // handler the backend has set since.
        install_handler();
        XSync(dpy_, False);
    }
    std::lock_guard lock(g_mutex);
    return errors_;
}

void XClient::clear_errors() {
    if (dpy_ != nullptr && !lost_) {
        install_handler();
        // Brings in the errors of requests already sent, which would otherwise turn up after the
        // list was cleared.
        XSync(dpy_, False);
    }
    std::lock_guard lock(g_mutex);
    errors_.clear();
}

std::string XClient::error_report() {
    std::string report;
    // Works on the copy errors() returns, so g_mutex is not held during the Xlib lookups below.
    // Without a connection nothing was ever recorded and the loop does not run, so dpy_ is not
    // null inside it.
    for (const Error& e : errors()) {
        char name[128] = "";
        char request[128] = "";
        const std::string code = std::to_string(e.request_code);
        if (!lost_) {
            XGetErrorText(dpy_, e.error_code, name, sizeof name);
            // The database is keyed by the request number as text: "25" gives X_SendEvent. A
            // number it does not know leaves `request` empty, and the line then shows the bare
            // code.
            XGetErrorDatabaseText(dpy_, "XRequest", code.c_str(), "", request, sizeof request);
        }
        char line[512];
        std::snprintf(line, sizeof line, "X error %d %s on request %d %s (minor %d) for resource 0x%lx\n", e.error_code,
                      name, e.request_code, request, e.minor_code, e.resource);
        report += line;
    }
    if (dpy_ == nullptr) report += "no connection to the X server\n";
    else if (lost_) report += "the connection to the X server was lost\n";
    return report;
}

}  // namespace pm::x11::testing
