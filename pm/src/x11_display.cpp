/*
 * Talks to one X server through Xlib: it makes windows, draws on them, loads fonts, shares copied
 * text and turns X events into backend events. open() runs init(), which must succeed before
 * anything else is called. Callers then name windows and fonts by small ids, looked up in
 * surfaces_ and fonts_, with 0 for "none". wait_event() is the hub: it returns lost-display,
 * wake-up and X events, passing the X ones through handle_own() and then translate(). A broken
 * connection just sets lost_, which the methods test before sending requests. All drawing shares
 * one graphics context, whose current clip is remembered in clip_.
 */
#include "x11_display.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "cascade.h"
#include "pm/display_text.h"
#include "x11_codepage.h"
#include "x11_keys.h"
#include "x11_msgbox.h"

namespace pm::x11 {
namespace {

using backend::Event;
using backend::FontId;
using backend::FontInfo;
using backend::Rect;
using backend::SurfaceId;

// X windows and requests take 16-bit sizes; absurd sizes are clamped into a
// range every server accepts.
constexpr int kMaxSurfaceSide = 16384;
constexpr int kMinCoordinate = -32768;
constexpr int kMaxCoordinate = 32767;
// Longest piece of text handed to one XDrawString / XTextWidth call.
constexpr std::size_t kTextChunk = 1024;
// After this many wake-ups in a row, pending X events get their turn first.
constexpr unsigned kWakeStreakLimit = 64;

// Zero and negative sizes become 1, because X refuses a window without area; 20000 becomes 16384.
int clamp_side(int v) { return std::clamp(v, 1, kMaxSurfaceSide); }
// Positions travel as signed 16-bit numbers. Unclamped, 40000 would wrap round to -25536 and land
// on the far left.
int clamp_coord(int v) { return std::clamp(v, kMinCoordinate, kMaxCoordinate); }

// Protocol errors (a window that vanished, a font the server refused) must
// not end the program as Xlib's default handler would; the failing call has
// already reported its failure through its result.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }
// The connection broke: quietly let the exit handler mark the display lost.
int quiet_io_error(Display*) { return 0; }

// The far edges are summed as long, so a large position plus a large size does not overflow where
// long is wider than int. {0,0,100,50} and {80,10,40,100} give {80,10,20,40}. The result is never
// wider than either input, so it fits an int again.
Rect intersect(const Rect& a, const Rect& b) {
    int x0 = std::max(a.x, b.x);
    int y0 = std::max(a.y, b.y);
    long x1 = std::min(static_cast<long>(a.x) + a.cx, static_cast<long>(b.x) + b.cx);
    long y1 = std::min(static_cast<long>(a.y) + a.cy, static_cast<long>(b.y) + b.cy);
    // Rectangles that merely touch count as disjoint and give a zero size, which empty()
    // recognises.
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

bool empty(const Rect& r) { return r.cx <= 0 || r.cy <= 0; }

// The ISO 10646 font of the same design as a Latin-1 XLFD name; empty when
// the name is not a Latin-1 one.
std::string unicode_twin(const std::string& name) {
    constexpr std::string_view latin = "-iso8859-1";
    // A name must be longer than the suffix itself and end in exactly these lower-case characters,
    // else there is no twin and load_font() skips it.
    if (name.size() <= latin.size() || name.compare(name.size() - latin.size(), latin.size(), latin) != 0) return {};
    return name.substr(0, name.size() - latin.size()) + "-iso10646-1";
}

// STRING is Latin-1: what it lacks becomes "?". The text is our own UTF-8.
std::string utf8_to_latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The length comes from the lead byte alone, so a character of three bytes yields a single
        // "?" and not three.
        const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Two-byte sequences led by at most 0xC3 end at U+00FF, the last Latin-1 character. For
        // example C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        if (lead < 0x80) out += static_cast<char>(lead);
        else if (len == 2 && i + 1 < utf8.size() && lead <= 0xC3)
            out += static_cast<char>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
        else out += '?';
        i += len;
    }
    return out;
}

// Tells whether a font really has a character, from the metrics Xlib keeps on the client side; no
// request is sent. Characters beyond U+FFFF cannot be named by the two index bytes of an X font.
bool has_glyph(const XFontStruct* fs, char32_t c) {
    if (c > 0xFFFF) return false;
    const unsigned b1 = c >> 8, b2 = c & 0xFF;
    // The bounds must be checked before indexing: per_char covers just the rows and columns
    // between these limits.
    if (b1 < fs->min_byte1 || b1 > fs->max_byte1 || b2 < fs->min_char_or_byte2 || b2 > fs->max_char_or_byte2)
        return false;
    // Without a per_char table all characters in the range share the same metrics, so each of them
    // exists.
    if (!fs->per_char) return true;
    // The table is stored row by row. With columns 0 to 255 and a first row of 0, U+2500 is entry
    // 0x25 * 256 + 0 = 9472.
    const unsigned cols = fs->max_char_or_byte2 - fs->min_char_or_byte2 + 1;
    const XCharStruct& cs = fs->per_char[(b1 - fs->min_byte1) * cols + (b2 - fs->min_char_or_byte2)];
    // A character the font lacks has an entry of zeros. A blank has no ink but does have a width,
    // so it counts as present.
    return cs.width != 0 || cs.ascent != 0 || cs.descent != 0;
}

// Folds the ASCII letters only, so the result does not depend on the locale; bytes from 0x80 up
// must match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Alt is taken to be Mod1. Other state bits, such as Caps Lock and held mouse buttons, are
// dropped.
unsigned modifiers_of(unsigned state) {
    unsigned m = 0;
    if (state & ShiftMask) m |= backend::kModShift;
    if (state & ControlMask) m |= backend::kModCtrl;
    if (state & Mod1Mask) m |= backend::kModAlt;
    return m;
}

// Position of a channel mask's lowest bit and its width.
void mask_shape(unsigned long mask, int& shift, int& bits) {
    shift = 0;
    bits = 0;
    // A zero mask has to leave here: the first loop below waits for a set bit and would never end.
    // As an example of the normal case, 0xF800 gives shift 11 and 5 bits.
    if (!mask) return;
    while (!(mask & 1ul)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1ul) {
        mask >>= 1;
        ++bits;
    }
}

// Fits an 8-bit colour value into a visual's channel. Narrow channels drop low bits: 255 under
// mask 0xF800 becomes 255 >> 3 = 31, then 31 << 11 = 0xF800. Wider ones get zeros appended at the
// low end.
unsigned long scale_channel(unsigned v8, unsigned long mask) {
    int shift = 0, bits = 0;
    mask_shape(mask, shift, bits);
    if (bits == 0) return 0;
    unsigned long v = bits >= 8 ? static_cast<unsigned long>(v8) << (bits - 8) : v8 >> (8 - bits);
    return (v << shift) & mask;
}

}  // namespace

std::unique_ptr<X11Display> X11Display::open(const char* displayName, std::string& error) {
    std::unique_ptr<X11Display> d(new X11Display());
    // When init() fails halfway, d goes out of scope here and the destructor releases what had
    // been acquired by then.
    if (!d->init(displayName, error)) return nullptr;
    return d;
}

bool X11Display::init(const char* displayName, std::string& error) {
    // A null name makes Xlib read DISPLAY.
    dpy_ = XOpenDisplay(displayName);
    if (!dpy_) {
        // XDisplayName gives the name Xlib would have tried, so the message can show the value of
        // DISPLAY even though the caller passed null.
        const char* shown = XDisplayName(displayName);
        if (!shown || !*shown) error = "cannot open an X display: DISPLAY is not set";
        else error = std::string("cannot open X display \"") + shown + "\"";
        return false;
    }
    // These two handlers hold for the whole process, while the exit handler belongs to this
    // connection. Without the exit handler Xlib would end the program once the I/O handler
    // returns. It is given this object's address, so the object must stay where it is while the
    // connection is open.
    XSetErrorHandler(ignore_x_error);
    XSetIOErrorHandler(quiet_io_error);
    XSetIOErrorExitHandler(dpy_, io_exit_handler, this);

    // Non-blocking matters: drain_wake() may read when the counter is zero and must not hang
    // there. The descriptor is also not passed on to programs that are executed.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        error = std::string("cannot create the wake-up descriptor: ") + std::strerror(errno);
        // The display is closed and nulled here, so the destructor does not close it a second
        // time.
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
        return false;
    }

    screen_ = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen_);
    visual_ = DefaultVisual(dpy_, screen_);
    colormap_ = DefaultColormap(dpy_, screen_);
    // One graphics context serves every window. Its clip, colour and font carry over from one
    // drawing call to the next, so each call sets the ones it depends on.
    gc_ = XCreateGC(dpy_, root_, 0, nullptr);
    screenWidth_ = DisplayWidth(dpy_, screen_);
    screenHeight_ = DisplayHeight(dpy_, screen_);
    fontRes_ = font_resolution(screenWidth_, DisplayWidthMM(dpy_, screen_));

    // The order of this list is tied to the atoms[] indices below; a new name goes at the end,
    // with its own assignment.
    const char* names[] = {"WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "_NET_WM_NAME",
                           "UTF8_STRING",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_DIALOG",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_ABOVE",
                           "_NET_FRAME_EXTENTS",
                           "_NET_WM_PID",
                           "CLIPBOARD",
                           "TARGETS",
                           "TEXT",
                           "_VELMORA_SHELL_POSITION"};
    Atom atoms[std::size(names)] = {};
    // All names go to the server in one round trip instead of one each. False has missing atoms
    // created, so none of them is zero while the connection holds.
    XInternAtoms(dpy_, const_cast<char**>(names), static_cast<int>(std::size(names)), False, atoms);
    wmProtocols_ = atoms[0];
    wmDeleteWindow_ = atoms[1];
    netWmName_ = atoms[2];
    utf8String_ = atoms[3];
    netWmWindowType_ = atoms[4];
    netWmWindowTypeDialog_ = atoms[5];
    netWmState_ = atoms[6];
    netWmStateAbove_ = atoms[7];
    netFrameExtents_ = atoms[8];
    netWmPid_ = atoms[9];
    clipboard_ = atoms[10];
    targets_ = atoms[11];
    text_ = atoms[12];
    shellPosition_ = atoms[13];

    // Held keys repeat as presses only, so a release always ends a press.
    XkbSetDetectableAutoRepeat(dpy_, True, nullptr);

    // The catalog must come first, as choose_system_font() reads catalog_ without building it.
    ensure_catalog();
    choose_system_font();
    // A connection lost anywhere above has so far only set the flag, so it is checked once here,
    // before the object is handed out.
    if (lost_) {
        error = "the X display closed the connection";
        return false;
    }
    return true;
}

X11Display::~X11Display() {
    // The message boxes were opened on this display, so they go while the connection still exists.
    boxes_.clear();
    if (dpy_) {
        // On a lost connection Xlib sends nothing more; closing it only frees
        // the client-side structures.
        for (auto& [id, f] : fonts_) XFreeFont(dpy_, f.fs);
        if (!lost_)
            for (auto& [id, s] : surfaces_) XDestroyWindow(dpy_, s.window);
        if (gc_) XFreeGC(dpy_, gc_);
        XCloseDisplay(dpy_);
    }
    // No thread may still be in wake() at this point: the descriptor's number can be given to
    // another file after the close.
    if (wakeFd_ >= 0) close(wakeFd_);
}

// Xlib calls this from inside whichever call hit the broken connection, and that call then returns
// to its caller. That is why methods here test lost_ again after a call that waits for the server.
void X11Display::io_exit_handler(Display*, void* self) { static_cast<X11Display*>(self)->mark_lost(); }

void X11Display::mark_lost() { lost_ = true; }

// Gives 0 for an unknown id, which callers treat as "do nothing", so a stale id is harmless to
// pass.
Window X11Display::window_of(SurfaceId id) const {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? 0 : it->second.window;
}

// The reverse of window_of(). create_surface() and destroy_surface() change both maps together,
// and events for windows not listed here are dropped by translate().
SurfaceId X11Display::surface_of(Window w) const {
    auto it = byWindow_.find(w);
    return it == byWindow_.end() ? 0 : it->second;
}

// ------------------------------------------------------------------ surfaces

SurfaceId X11Display::create_surface(const Rect& rect, std::string_view title) {
    if (lost_) return 0;
    XSetWindowAttributes a{};
    a.background_pixel = pixel(0xFFFFFF);
    // Keeps the old contents at the top left when the window is resized. With the default gravity
    // the server would discard them and the whole window would need painting again.
    a.bit_gravity = NorthWestGravity;
    a.colormap = colormap_;
    // translate() can only see what is asked for here: its ConfigureNotify case, for one, depends
    // on StructureNotifyMask. A new event case there may need its mask added.
    a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | StructureNotifyMask | FocusChangeMask;
    int x = clamp_coord(rect.x), y = clamp_coord(rect.y);
    int cx = clamp_side(rect.cx), cy = clamp_side(rect.cy);
    Window w = XCreateWindow(dpy_, root_, x, y, static_cast<unsigned>(cx), static_cast<unsigned>(cy), 0, CopyFromParent,
                             InputOutput, visual_, CWBackPixel | CWBitGravity | CWColormap | CWEventMask, &a);
    if (!w || lost_) return 0;
    // Announces that the window understands a close request. Without it a window manager would
    // typically cut the connection when the user closes the window, in place of sending the
    // message is_close_request() looks for.
    XSetWMProtocols(dpy_, w, &wmDeleteWindow_, 1);

    // Marks position and size as chosen by the user, which window managers tend to respect; a bare
    // position is often replaced by their own placement. move_surface() repeats this with the new
    // values.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = cx;
    hints.height = cy;
    XSetWMNormalHints(dpy_, w, &hints);

    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    wm.input = True;
    wm.initial_state = NormalState;
    XSetWMHints(dpy_, w, &wm);

    // The class hint takes writable pointers, hence the local copy. Xlib writes the strings into a
    // property during the call, so prog may end with this function.
    std::string prog = program_invocation_short_name ? program_invocation_short_name : "pm";
    XClassHint cls{};
    cls.res_name = prog.data();
    cls.res_class = prog.data();
    XSetClassHint(dpy_, w, &cls);

    // Who owns the window, for window managers that offer to end a program
    // that no longer answers.
    long pid = static_cast<long>(getpid());
    // Xlib takes 32-bit property data as an array of long, even where a long has 64 bits. This is
    // why pid is a long and not a pid_t or an int.
    XChangeProperty(dpy_, w, netWmPid_, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    // One byte is held back so that the name stays terminated even if gethostname() cuts it short.
    // The process id above means something only together with the machine it belongs to.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        XTextProperty machine{};
        char* list[] = {host};
        if (XStringListToTextProperty(list, 1, &machine)) {
            XSetWMClientMachine(dpy_, w, &machine);
            XFree(machine.value);
        }
    }

    // The surface has to be registered before set_title(), which finds the window by its id. The
    // window is still unmapped on return; show_surface() makes it appear.
    SurfaceId id = nextSurface_++;
    surfaces_[id] = Surface{w, cx, cy};
    byWindow_[w] = id;
    set_title(id, title);
    return id;
}

void X11Display::destroy_surface(SurfaceId id) {
    auto it = surfaces_.find(id);
    if (it == surfaces_.end()) return;
    if (!lost_) XDestroyWindow(dpy_, it->second.window);
    // This needs it->second, so it comes before the erase that ends the iterator.
    byWindow_.erase(it->second.window);
    surfaces_.erase(it);
    // Events already queued for the surface go too, so the caller is not handed an id that no
    // longer exists. Those still inside Xlib find no entry in byWindow_ and are dropped by
    // translate().
    std::erase_if(pending_, [id](const Event& e) { return e.surface == id; });
}

void X11Display::set_title(SurfaceId id, std::string_view title) {
    Window w = window_of(id);
    if (!w || lost_) return;
    // A title ends at its first zero byte. Without one, find() gives npos and substr() takes the
    // whole text.
    std::string_view text = title.substr(0, title.find('\0'));
    // WM_NAME and WM_ICON_NAME as Latin-1 STRING, _NET_WM_NAME as UTF-8.
    std::string latin = cp850_to_latin1(text);
    XStoreName(dpy_, w, latin.c_str());
    XSetIconName(dpy_, w, latin.c_str());
    std::string utf8 = cp850_to_utf8(text);
    XChangeProperty(dpy_, w, netWmName_, utf8String_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

void X11Display::show_surface(SurfaceId id, bool visible) {
    Window w = window_of(id);
    if (!w || lost_) return;
    if (visible) XMapRaised(dpy_, w);
    else XUnmapWindow(dpy_, w);
    // Sent at once, so the window appears or goes even if the caller is busy for a while.
    // move_surface() and raise_surface() leave their requests in the buffer until the next flush
    // or event wait.
    XFlush(dpy_);
}

void X11Display::move_surface(SurfaceId id, const Rect& rect) {
    auto it = surfaces_.find(id);
    if (it == surfaces_.end() || lost_) return;
    int x = clamp_coord(rect.x), y = clamp_coord(rect.y);
    int cx = clamp_side(rect.cx), cy = clamp_side(rect.cy);
    // The hints are updated before the move, so a window manager that consults them finds the new
    // place and not the one from creation.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = cx;
    hints.height = cy;
    XSetWMNormalHints(dpy_, it->second.window, &hints);
    XMoveResizeWindow(dpy_, it->second.window, x, y, static_cast<unsigned>(cx), static_cast<unsigned>(cy));
    // Recorded straight away as asked for. The window manager may decide otherwise, and the next
    // ConfigureNotify then overwrites these with the real size.
    it->second.width = cx;
    it->second.height = cy;
}

void X11Display::raise_surface(SurfaceId id) {
    Window w = window_of(id);
    if (!w || lost_) return;
    XRaiseWindow(dpy_, w);
}

void X11Display::set_icon(SurfaceId id, const backend::Icon& icon) {
    Window w = window_of(id);
    // An icon without area is ignored. Beyond this, pels must hold width * height entries, row by
    // row, since the loop below reads them all.
    if (!w || lost_ || icon.width <= 0 || icon.height <= 0) return;
    // Bitmaps in the X bitmap layout: rows of bytes, first pel in the lowest bit.
    const int stride = (icon.width + 7) / 8;
    std::vector<char> image(static_cast<std::size_t>(stride * icon.height), 0);
    std::vector<char> mask(image.size(), 0);
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            const unsigned char pel = icon.pels[static_cast<std::size_t>(y * icon.width + x)];
            // A row of 20 pels takes (20 + 7) / 8 = 3 bytes. The pel at x = 10 is in byte 10 / 8 =
            // 1 of its row, at bit 10 % 8 = 2, value 4.
            const std::size_t at = static_cast<std::size_t>(y * stride + x / 8);
            const char bit = static_cast<char>(1 << (x % 8));
            // The mask says where the icon covers the background, the image which of those pels
            // are black. An opaque pel of another colour is therefore set in the mask alone.
            if (pel != backend::Icon::Transparent) mask[at] = static_cast<char>(mask[at] | bit);
            if (pel == backend::Icon::Black) image[at] = static_cast<char>(image[at] | bit);
        }
    }
    const auto cx = static_cast<unsigned>(icon.width), cy = static_cast<unsigned>(icon.height);
    // The pixmaps are not freed here: the hints refer to them by id and window managers read them
    // later. The next set_icon() on the window releases them.
    Pixmap pix = XCreateBitmapFromData(dpy_, w, image.data(), cx, cy);
    Pixmap msk = XCreateBitmapFromData(dpy_, w, mask.data(), cx, cy);
    // The existing hints are read back so that the input and initial state flags from
    // create_surface() survive; XSetWMHints replaces the property as a whole.
    XWMHints* old = XGetWMHints(dpy_, w);
    XWMHints hints = old ? *old : XWMHints{};
    if (old) {
        // A surface given a new icon lets go of its old bitmaps.
        if (old->flags & IconPixmapHint) XFreePixmap(dpy_, old->icon_pixmap);
        if (old->flags & IconMaskHint) XFreePixmap(dpy_, old->icon_mask);
        XFree(old);
    }
    hints.flags |= IconPixmapHint | IconMaskHint;
    hints.icon_pixmap = pix;
    hints.icon_mask = msk;
    XSetWMHints(dpy_, w, &hints);
}

void X11Display::make_dialog(SurfaceId id, SurfaceId owner, bool above) {
    Window w = window_of(id);
    if (!w || lost_) return;
    // An owner of 0, or one that is gone, leaves the dialog without a transient parent; the rest
    // still applies.
    if (Window o = window_of(owner)) XSetTransientForHint(dpy_, w, o);
    XChangeProperty(dpy_, w, netWmWindowType_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&netWmWindowTypeDialog_), 1);
    // Window managers read this property when a window is mapped and expect a message for later
    // changes, so make_dialog() belongs before show_surface().
    if (above)
        XChangeProperty(dpy_, w, netWmState_, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&netWmStateAbove_), 1);
}

// ------------------------------------------------------------------ drawing

unsigned long X11Display::pixel(std::uint32_t rgb) {
    rgb &= 0xFFFFFFu;
    // On these visuals the pixel value follows from the channel masks, so neither the server nor
    // the cache is involved.
    if (visual_->c_class == TrueColor || visual_->c_class == DirectColor) {
        return scale_channel((rgb >> 16) & 0xFF, visual_->red_mask) |
               scale_channel((rgb >> 8) & 0xFF, visual_->green_mask) | scale_channel(rgb & 0xFF, visual_->blue_mask);
    }
    // On other visuals a colour has to be allocated in the colormap, which costs a round trip, so
    // each colour is asked for once and kept.
    auto it = pixels_.find(rgb);
    if (it != pixels_.end()) return it->second;
    XColor c{};
    // Multiplying by 0x101 spreads 8 bits over X's 16-bit range: 0xFF becomes 0xFFFF and 0x80
    // becomes 0x8080.
    c.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
    c.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
    c.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
    c.flags = DoRed | DoGreen | DoBlue;
    unsigned long p = 0;
    // If no cell can be had, pure white stays white and every other colour turns black. This
    // choice is cached as well, so a full colormap is not asked again.
    if (!lost_ && XAllocColor(dpy_, colormap_, &c)) p = c.pixel;
    else p = (rgb == 0xFFFFFFu) ? WhitePixel(dpy_, screen_) : BlackPixel(dpy_, screen_);
    pixels_[rgb] = p;
    return p;
}

void X11Display::set_clip(const Rect& clip) {
    // Texts drawn one after another often share a clip, and this saves the request. It works only
    // while clip_ matches the graphics context, so a clip must not be changed behind the back of
    // set_clip() and clear_clip().
    if (clipSet_ && clip.x == clip_.x && clip.y == clip_.y && clip.cx == clip_.cx && clip.cy == clip_.cy) return;
    XRectangle r{static_cast<short>(clamp_coord(clip.x)), static_cast<short>(clamp_coord(clip.y)),
                 static_cast<unsigned short>(std::clamp(clip.cx, 0, 65535)),
                 static_cast<unsigned short>(std::clamp(clip.cy, 0, 65535))};
    XSetClipRectangles(dpy_, gc_, 0, 0, &r, 1, Unsorted);
    // The caller's rectangle is stored and not the clamped one, so the same arguments compare
    // equal next time. draw_text() turns empty clips away beforehand, which leaves a negative
    // width free as the mark for "no clip".
    clip_ = clip;
    clipSet_ = true;
}

void X11Display::clear_clip() {
    if (clipSet_ && clip_.cx < 0) return;
    XSetClipMask(dpy_, gc_, kXNone);
    clip_ = {0, 0, -1, -1};  // marks "no clip"
    clipSet_ = true;
}

// Nothing to prepare: drawing goes straight to the window, and each drawing call brings its own
// clip.
void X11Display::begin_paint(SurfaceId, const Rect&) {}

void X11Display::end_paint(SurfaceId) {
    if (!lost_) XFlush(dpy_);
}

void X11Display::fill_rect(SurfaceId id, const Rect& rect, const backend::Colour& colour, const Rect& clip) {
    Window w = window_of(id);
    if (!w || lost_) return;
    // The clip is applied by arithmetic, which spares a clip change for plain rectangles.
    Rect r = intersect(rect, clip);
    if (empty(r)) return;
    // Still needed, because a clip left over from draw_text() would cut this rectangle too.
    clear_clip();
    XSetForeground(dpy_, gc_, pixel(colour.rgb));
    XFillRectangle(dpy_, w, gc_, clamp_coord(r.x), clamp_coord(r.y), static_cast<unsigned>(std::min(r.cx, 65535)),
                   static_cast<unsigned>(std::min(r.cy, 65535)));
}

// The glyphs of a text, as runs between its tabs: ISO 10646 fonts get every
// character they have (what they lack shows as the replacement character, or
// "?" without one), Latin-1 fonts the Latin-1 ones and "?" for the rest.
std::vector<X11Display::Run> X11Display::runs_of(const LoadedFont& f, std::string_view text) const {
    // Starts with one empty run, so back() is valid for any text. "a\tb" gives "a" and then "b"
    // with tab_before set; two tabs in a row leave an empty run between them, which still moves
    // the pen.
    std::vector<Run> runs(1);
    const char32_t missing = f.unicode && has_glyph(f.fs, text::kReplacement) ? text::kReplacement : U'?';
    for (char32_t c : text::shown_characters(text)) {
        if (c == U'\t') {
            runs.emplace_back();
            runs.back().tab_before = true;
            continue;
        }
        Run& r = runs.back();
        if (f.unicode) {
            // has_glyph() refuses characters above U+FFFF, so what reaches the next line fits two
            // bytes. U+2500 is stored as 0x25, 0x00.
            if (!has_glyph(f.fs, c)) c = missing;
            r.wide.push_back(XChar2b{static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c & 0xFF)});
        } else {
            r.narrow += c <= 0xFF ? static_cast<char>(c) : '?';
        }
    }
    return runs;
}

// Adds up the run in pieces, 2500 characters as 1024, 1024 and 452. Measuring stops once the width
// passes kMaxCoordinate, so a very long run gives a value beyond the limit but not its full width.
long X11Display::run_width(const LoadedFont& f, const Run& r) const {
    long width = 0;
    const std::size_t n = f.unicode ? r.wide.size() : r.narrow.size();
    for (std::size_t at = 0; at < n && width <= kMaxCoordinate; at += kTextChunk) {
        const int len = static_cast<int>(std::min(kTextChunk, n - at));
        width += f.unicode ? XTextWidth16(f.fs, r.wide.data() + at, len) : XTextWidth(f.fs, r.narrow.data() + at, len);
    }
    return width;
}

// A tab goes to the next multiple of eight blanks from the text's start.
long X11Display::next_tab_stop(const LoadedFont& f, long pen) const {
    // The blank is measured in the font itself, with the call that suits its encoding.
    const long blank = f.unicode ? [&] {
        XChar2b b{0, ' '};
        return static_cast<long>(XTextWidth16(f.fs, &b, 1));
    }() : static_cast<long>(XTextWidth(f.fs, " ", 1));
    // At least 1, since a font may report a blank of zero width and the next line divides by this.
    const long stop = std::max(1L, blank * text::kTabColumns);
    // With blanks of 6 pels and stops every 48, a pen at 50 goes to 96. A pen exactly on a stop
    // moves to the next one, 48 to 96, so a tab always takes up room.
    return (pen / stop + 1) * stop;
}

// Width of a text in pels, run by run as it is drawn.
long X11Display::text_advance(const LoadedFont& f, std::string_view text) const {
    long width = 0;
    for (const Run& r : runs_of(f, text)) {
        // This must follow the same steps as draw_text(), or measured and drawn texts would differ
        // after a tab.
        if (r.tab_before) width = next_tab_stop(f, width);
        width += run_width(f, r);
        if (width > kMaxCoordinate) break;
    }
    return width;
}

// Draws run by run with the pen counted from x, so tab stops depend on the start of the text and
// not on the window. Text is cut by the graphics context's clip, since a glyph can be partly
// visible. Unknown fonts, empty clips and empty texts draw nothing.
void X11Display::draw_text(SurfaceId id, FontId font, int x, int baseline_y, std::string_view text,
                           const backend::Colour& colour, bool underline, bool strikeout, const Rect& clip) {
    Window w = window_of(id);
    auto it = fonts_.find(font);
    if (!w || lost_ || it == fonts_.end() || empty(clip) || text.empty()) return;
    const LoadedFont& f = it->second;
    XFontStruct* fs = f.fs;
    set_clip(clip);
    XSetForeground(dpy_, gc_, pixel(colour.rgb));
    XSetFont(dpy_, gc_, fs->fid);
    long pen = 0;
    const int py = clamp_coord(baseline_y);
    for (const Run& r : runs_of(f, text)) {
        if (r.tab_before) pen = next_tab_stop(f, pen);
        const std::size_t n = f.unicode ? r.wide.size() : r.narrow.size();
        // Pieces that would start beyond the largest X coordinate are skipped; clamped, they would
        // pile up at the edge.
        for (std::size_t at = 0; at < n && x + pen < kMaxCoordinate; at += kTextChunk) {
            const int len = static_cast<int>(std::min(kTextChunk, n - at));
            const int px = clamp_coord(static_cast<int>(x + pen));
            // An emboldened font is drawn a second time one pel to the right. The pen ignores that
            // extra pel, so widths agree with text_width().
            for (int strike = 0; strike < (f.embolden ? 2 : 1); ++strike) {
                if (f.unicode) XDrawString16(dpy_, w, gc_, px + strike, py, r.wide.data() + at, len);
                else XDrawString(dpy_, w, gc_, px + strike, py, r.narrow.data() + at, len);
            }
            pen += f.unicode ? XTextWidth16(fs, r.wide.data() + at, len) : XTextWidth(fs, r.narrow.data() + at, len);
        }
        if (x + pen >= kMaxCoordinate) break;
    }
    int width = static_cast<int>(std::min<long>(pen, 65535));
    if (width <= 0) return;
    // The lines grow with the font: a height of 13 gives 13 / 14 = 0, raised to 1, and a height of
    // 28 gives 2.
    int thickness = std::max(1, (fs->ascent + fs->descent) / 14);
    if (underline) {
        unsigned long pos = 0;
        // The font may name its own underline position. The value arrives unsigned, so a negative
        // one looks huge; like any value from 100 up, it gives way to one pel below the baseline.
        int below = XGetFontProperty(fs, XA_UNDERLINE_POSITION, &pos) && pos < 100 ? static_cast<int>(pos) : 1;
        XFillRectangle(dpy_, w, gc_, clamp_coord(x), clamp_coord(baseline_y + below), static_cast<unsigned>(width),
                       static_cast<unsigned>(thickness));
    }
    if (strikeout) {
        XFillRectangle(dpy_, w, gc_, clamp_coord(x), clamp_coord(baseline_y - fs->ascent / 3),
                       static_cast<unsigned>(width), static_cast<unsigned>(thickness));
    }
}

void X11Display::flush() {
    if (!lost_) XFlush(dpy_);
}

// ------------------------------------------------------------------ fonts

void X11Display::ensure_catalog() {
    if (catalogBuilt_ || lost_) return;
    // Set before the build, so a server without usable fonts is asked once and not at every
    // lookup.
    catalogBuilt_ = true;
    catalog_ = build_catalog(dpy_);
    for (std::size_t i = 0; i < catalog_.size(); ++i) {
        const FontVariants& v = catalog_[i].variants;
        // emplace keeps the first entry, so a name shared by several catalog fonts leads to the
        // earliest. Indices are stored, and they stay right because catalog_ is not changed after
        // this.
        for (const std::string* n : {&v.regular, &v.bold, &v.italic, &v.boldItalic}) catalogByName_.emplace(*n, i);
    }
}

FontInfo X11Display::to_font_info(const CatalogFont& f) {
    FontInfo i;
    i.face = f.face;
    // The regular name doubles as the key by which catalog_entry() finds the font again when this
    // FontInfo comes back in load_font().
    i.native_name = f.variants.regular;
    i.point_tenths = f.pointSize;
    i.x_res = f.resX;
    i.y_res = f.resY;
    i.outline = f.outline;
    i.fixed_pitch = f.fixedPitch;
    i.bold = f.bold;
    i.italic = f.italic;
    i.ascent = f.ascent;
    i.descent = f.descent;
    // The part of the cell above the nominal size: ascent 11 and descent 2 with an em height of 10
    // give 3. A design larger than its cell gives 0, not a negative number.
    i.internal_leading = std::max(0, f.ascent + f.descent - f.emHeight);
    i.external_leading = 0;
    i.ave_char_width = f.averageWidth;
    i.max_char_width = f.maxCharWidth;
    i.em_height = f.emHeight;
    i.x_height = f.xHeight;
    i.first_char = f.firstChar;
    i.last_char = f.lastChar;
    return i;
}

std::vector<FontInfo> X11Display::enumerate_fonts() {
    ensure_catalog();
    std::vector<FontInfo> out;
    out.reserve(catalog_.size());
    for (const CatalogFont& f : catalog_) out.push_back(to_font_info(f));
    return out;
}

// Finds the catalog font a caller means, by server name first, then by face. The pointer leads
// into catalog_ and is not owned by the caller; null means the font is not in the catalog.
const CatalogFont* X11Display::catalog_entry(const FontInfo& font) {
    ensure_catalog();
    auto it = catalogByName_.find(font.native_name);
    if (it != catalogByName_.end()) return &catalog_[it->second];
    for (const CatalogFont& f : catalog_) {
        // A scalable face matches at any size, since load_font() sets the size itself. A bitmap
        // font must also have the same point size and resolution.
        if (f.outline == font.outline && equal_ignoring_case(f.face, font.face) &&
            (f.outline || (f.pointSize == font.point_tenths && f.resX == font.x_res && f.resY == font.y_res)))
            return &f;
    }
    return nullptr;
}

void X11Display::choose_system_font() {
    // The system font of window texts: Helvetica 10 point at the display's
    // resolution as the nearest thing to PM's proportional system font, else
    // any bitmap font made for the resolution, else any bitmap font.
    const CatalogFont* pick = nullptr;
    // This loop lets the last match win. The two after it test pick first, so they take the first
    // match and do nothing once a font is chosen.
    for (const CatalogFont& f : catalog_)
        if (!f.outline && f.face == "helvetica" && f.pointSize == 100 && f.resX == fontRes_) pick = &f;
    for (const CatalogFont& f : catalog_)
        if (!pick && !f.outline && f.resX == fontRes_ && f.pointSize >= 90 && f.pointSize <= 120) pick = &f;
    for (const CatalogFont& f : catalog_)
        if (!pick && !f.outline) pick = &f;
    if (pick) {
        systemFont_ = to_font_info(*pick);
        return;
    }
    // No XLFD fonts at all: the server's "fixed" alias, if even that exists.
    systemFont_ = FontInfo{};
    // These measures are constants and not read from the server: 11 above and 2 below the baseline
    // make up the em height of 13.
    systemFont_.face = "fixed";
    systemFont_.native_name = "fixed";
    systemFont_.point_tenths = 120;
    systemFont_.x_res = systemFont_.y_res = fontRes_;
    systemFont_.fixed_pitch = true;
    systemFont_.ascent = 11;
    systemFont_.descent = 2;
    systemFont_.ave_char_width = systemFont_.max_char_width = 6;
    systemFont_.em_height = 13;
    systemFont_.x_height = 6;
}

FontId X11Display::system_font_id() {
    // Loaded at first use and tried once. If even "fixed" is refused, the id stays as load_font()
    // left it, 0, and draw_text() with it draws nothing.
    if (!systemFontTried_ && !lost_) {
        systemFontTried_ = true;
        systemFontId_ = load_font(systemFont_);
        if (systemFontId_ == 0 && systemFont_.native_name != "fixed") {
            FontInfo fallback;
            fallback.native_name = "fixed";
            systemFontId_ = load_font(fallback);
        }
    }
    return systemFontId_;
}

// Builds a list of server names from best to worst and takes the first one the server accepts.
// Each successful call gives a new id with its own font structure, to be given back through
// release_font(); 0 means nothing could be loaded.
FontId X11Display::load_font(const FontInfo& font) {
    if (lost_) return 0;
    std::vector<std::string> tries;
    if (const CatalogFont* f = catalog_entry(font)) {
        const FontVariants& v = f->variants;
        const std::string& styled = font.bold && font.italic ? v.boldItalic
                                    : font.bold              ? v.bold
                                    : font.italic            ? v.italic
                                                             : v.regular;
        if (f->outline) {
            // A scalable name is loaded at the asked size for the display.
            auto x = parse_xlfd(styled);
            if (x) {
                // Sizes are in tenths of a point, so a missing or negative size becomes 12 points.
                x->pointSize = font.point_tenths > 0 ? font.point_tenths : 120;
                x->resX = x->resY = fontRes_;
                tries.push_back(format_xlfd(*x));
            }
        } else {
            tries.push_back(styled);
            // A bitmap face without the wanted style falls back to its regular font. Bold is then
            // imitated below, while italic comes out upright.
            if (styled != v.regular) tries.push_back(v.regular);
        }
    } else if (!font.native_name.empty()) {
        // A name the catalog does not know is passed to the server as it stands, which is how an
        // alias such as "fixed" gets loaded.
        tries.push_back(font.native_name);
    }
    for (const std::string& name : tries) {
        // The ISO 10646 twin first: it has the glyphs of the whole code page.
        std::string twin = unicode_twin(name);
        const std::string* candidates[] = {&twin, &name};
        for (const std::string* candidate : candidates) {
            if (candidate->empty()) continue;
            XFontStruct* fs = XLoadQueryFont(dpy_, candidate->c_str());
            if (lost_) return 0;
            if (fs) {
                FontId id = nextFont_++;
                // Bold asked of a face that has no bold font: drawn twice,
                // one pel apart, as bitmap fonts are emboldened.
                auto x = parse_xlfd(name);
                // Judged by the name that was accepted and not the one first wanted, so the
                // regular fallback is emboldened and a true bold font is not. A name that is no
                // XLFD counts as not bold.
                bool embolden = font.bold && !(x && x->bold());
                // Comparing addresses tells which candidate was loaded. The flag then decides
                // between one-byte and two-byte text calls for as long as the font lives.
                fonts_[id] = LoadedFont{fs, candidate == &twin, embolden};
                return id;
            }
        }
    }
    return 0;
}

void X11Display::release_font(FontId font) {
    if (font == systemFontId_) return;  // shared by every window text
    auto it = fonts_.find(font);
    if (it == fonts_.end()) return;
    XFreeFont(dpy_, it->second.fs);  // on a lost connection: frees client memory only
    fonts_.erase(it);
}

// Works on a lost display too, since widths come from metrics already held by the client. The cap
// keeps the long result within an int.
int X11Display::text_width(FontId font, std::string_view text) {
    auto it = fonts_.find(font);
    if (it == fonts_.end()) return 0;
    return static_cast<int>(std::min<long>(text_advance(it->second, text), kMaxCoordinate));
}

// ------------------------------------------------------------------ events

void X11Display::wake() {
    // May be called from another thread, as it touches no Xlib state. exchange() returns the old
    // value, so of many wakes before the next wait only the first writes to the descriptor.
    if (!wakePending_.exchange(true, std::memory_order_acq_rel)) {
        std::uint64_t one = 1;
        // A full counter (never in practice) already means "woken".
        [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    }
}

void X11Display::drain_wake() {
    std::uint64_t count = 0;
    // Reading sets the counter back to zero, whatever it had reached. With nothing to read it
    // returns at once, because the descriptor is non-blocking.
    [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
}

// Turns an X event for one of the surfaces into a backend event. False means there is nothing to
// report, and out may have been partly filled by then.
bool X11Display::translate(const XEvent& ev, Event& out) {
    SurfaceId id = surface_of(ev.xany.window);
    // Comes before the surface test, since this event belongs to the keyboard and not to a window.
    // Without the refresh, keys would go on being read by the old layout.
    if (ev.type == MappingNotify) {
        XMappingEvent m = ev.xmapping;
        XRefreshKeyboardMapping(&m);
        return false;
    }
    if (!id) return false;
    out = Event{};
    out.surface = id;
    switch (ev.type) {
        case kXExpose:
            out.kind = Event::Kind::Expose;
            out.rect = {ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height};
            return true;
        case KeyPress:
        case KeyRelease: {
            XKeyEvent key = ev.xkey;
            char buf[8];
            KeySym sym = NoSymbol;
            // The character is the key's own, without the control transformation
            // (Ctrl+A gives 'a' with the Ctrl flag, as PM reports it).
            key.state &= ~static_cast<unsigned>(ControlMask);
            int len = XLookupString(&key, buf, sizeof buf, &sym, nullptr);
            out.kind = Event::Kind::Key;
            out.vkey = virtual_key(sym);
            out.ch = typed_character(sym, buf, len);
            out.key_up = ev.type == KeyRelease;
            // Taken from the untouched event, because the copy has lost its Ctrl bit.
            out.modifiers = modifiers_of(ev.xkey.state);
            return out.vkey != 0 || out.ch != 0;
        }
        case ButtonPress:
        case ButtonRelease:
            // Buttons 4 and 5 are the wheel's notches.
            if (ev.xbutton.button < Button1 || ev.xbutton.button > Button5) return false;
            out.kind = Event::Kind::MouseButton;
            out.x = ev.xbutton.x;
            out.y = ev.xbutton.y;
            out.button = static_cast<int>(ev.xbutton.button);
            out.pressed = ev.type == ButtonPress;
            out.modifiers = modifiers_of(ev.xbutton.state);
            return true;
        case MotionNotify: {
            // Moves that have piled up for the window are merged into the latest one, so a slow
            // program does not trail behind the pointer. last starts as this event, which covers
            // the case of no others waiting.
            XEvent last = ev;
            while (!lost_ && XCheckTypedWindowEvent(dpy_, ev.xany.window, MotionNotify, &last)) {
            }
            out.kind = Event::Kind::MouseMove;
            out.x = last.xmotion.x;
            out.y = last.xmotion.y;
            out.modifiers = modifiers_of(last.xmotion.state);
            return true;
        }
        case ConfigureNotify: {
            auto s = surfaces_.find(id);
            if (s != surfaces_.end()) {
                s->second.width = ev.xconfigure.width;
                s->second.height = ev.xconfigure.height;
            }
            // An event sent by the window manager already carries screen coordinates, so these
            // values stand unless the branch below replaces them.
            int rx = ev.xconfigure.x, ry = ev.xconfigure.y;
            if (!ev.xconfigure.send_event) {
                // A real event gives the position inside the window manager's
                // decoration; the screen position is asked of the server.
                Window child = 0;
                XTranslateCoordinates(dpy_, ev.xconfigure.window, root_, 0, 0, &rx, &ry, &child);
                if (lost_) return false;
            }
            // Positions are those of the decoration's corner, which is where a
            // window manager places a window moved there (north-west gravity):
            // a position read back and set again then leaves the window in place.
            int left = 0, top = 0;
            // A window area at 105,130 inside a frame with a left edge of 5 and a top of 30 is
            // reported at 100,100.
            frame_extents(ev.xconfigure.window, left, top);
            rx -= left;
            ry -= top;
            out.kind = Event::Kind::Configure;
            out.rect = {rx, ry, ev.xconfigure.width, ev.xconfigure.height};
            return true;
        }
        case kXFocusIn:
        case kXFocusOut:
            // Such changes come from the pointer's place or from a passing keyboard grab, not from
            // the user moving to another window.
            if (ev.xfocus.detail == NotifyPointer || ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab)
                return false;
            out.kind = ev.type == kXFocusIn ? Event::Kind::FocusIn : Event::Kind::FocusOut;
            return true;
        case ClientMessage:
            if (!is_close_request(ev)) return false;
            out.kind = Event::Kind::Close;
            return true;
        default: return false;
    }
}

// Reads the frame widths the window manager published on the window. Both results are 0 when there
// are none, when they have an unexpected form, or when a value is negative or 1000 and more.
void X11Display::frame_extents(Window w, int& left, int& top) {
    left = top = 0;
    if (lost_) return;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, w, netFrameExtents_, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && count == 4) {
        const long* v = reinterpret_cast<const long*>(data);  // left, right, top, bottom
        if (v[0] >= 0 && v[0] < 1000 && v[2] >= 0 && v[2] < 1000) {
            left = static_cast<int>(v[0]);
            top = static_cast<int>(v[2]);
        }
    }
    // The property can have been delivered and still fail the tests above, so it is freed on
    // either path.
    if (data) XFree(data);
}

bool X11Display::is_close_request(const XEvent& ev) const {
    // The protocols message is shared by several requests, so its first data item must name the
    // closing one as well.
    return ev.type == ClientMessage && ev.xclient.message_type == wmProtocols_ && ev.xclient.format == 32 &&
           static_cast<Atom>(ev.xclient.data.l[0]) == wmDeleteWindow_;
}

// Returns true with an event in out, or false for a wake-up, a timeout or a failed poll. A
// negative timeout waits without limit, and 0 looks once without waiting.
bool X11Display::wait_event(Event& out, int timeout_ms) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    for (;;) {
        if (!pending_.empty()) {
            out = pending_.front();
            pending_.pop_front();
            return true;
        }
        // The loss is reported a single time. Later calls still serve wake-ups and timeouts, so
        // the program can wind down.
        if (lost_ && !lostReported_) {
            lostReported_ = true;
            out = Event{};
            out.kind = Event::Kind::DisplayLost;
            return true;
        }
        // Wake-ups go first, up to 64 in a row. After that the X queue is looked at once, so
        // steady waking cannot starve input; on a lost display there is no queue to protect and
        // the limit falls away.
        if (wakePending_.load(std::memory_order_acquire) && (lost_ || wakeStreak_ < kWakeStreakLimit)) {
            wakePending_.store(false, std::memory_order_release);
            drain_wake();
            ++wakeStreak_;
            return false;
        }
        wakeStreak_ = 0;

        if (!lost_) {
            // XPending also sends buffered requests, so what was drawn before waiting reaches the
            // screen.
            while (XPending(dpy_) > 0) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                if (lost_) break;
                Event e;
                bool report = false;
                if (handle_own(ev, e, report)) {
                    if (report) {
                        out = e;
                        return true;
                    }
                    continue;
                }
                if (translate(ev, e)) {
                    out = e;
                    return true;
                }
            }
            // Round again, so that the loss found while reading is reported before anything
            // sleeps.
            if (lost_) continue;
        }
        // The flag can be set while the counter is zero: a wake that lands between clearing the
        // flag and draining has its write swallowed. poll() would then sleep through it, so the
        // flag is tested once more. The streak is 0 here, so the next round takes it.
        if (wakePending_.load(std::memory_order_acquire)) continue;

        int wait = -1;
        if (timeout_ms >= 0) {
            // Worked out afresh in every round, because events that are not reported and
            // interrupted polls use up part of the time. A deadline already past gives 0.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            wait = static_cast<int>(std::max<long long>(left, 0));
        }
        // poll() skips negative descriptors, so on a lost display just the wake-up one is watched.
        pollfd p[2] = {{wakeFd_, POLLIN, 0}, {lost_ ? -1 : ConnectionNumber(dpy_), POLLIN, 0}};
        int r = poll(p, 2, wait);
        if (r == 0) return false;  // timed out
        if (r < 0 && errno != EINTR) return false;
        if (p[0].revents & POLLIN) {
            // Woken: the flag and the counter are consumed together.
            wakePending_.store(false, std::memory_order_release);
            drain_wake();
            return false;
        }
        // X input (or a hang-up, which the next XPending turns into a loss).
    }
}

// Takes the events that concern the backend itself, before translate() sees them. The result says
// whether the event was used up; report says whether out now holds something for the caller.
bool X11Display::handle_own(XEvent& ev, Event& out, bool& report) {
    report = false;
    switch (ev.type) {
        case SelectionRequest: answer_selection_request(ev.xselectionrequest); return true;
        case SelectionClear:
            if (ev.xselectionclear.window == copyOwner_) {
                // Another program took one of them; the text stays for the other.
                Window c = XGetSelectionOwner(dpy_, clipboard_), p = XGetSelectionOwner(dpy_, XA_PRIMARY);
                if (c != copyOwner_ && p != copyOwner_) copied_.clear();
            }
            return true;
        default: break;
    }
    for (auto& [id, box] : boxes_) {
        if (box->window() != ev.xany.window) continue;
        if (box->handle(ev)) {
            out = Event{};
            out.kind = Event::Kind::BoxAnswered;
            out.surface = id;
            report = true;
        }
        // Used up even when the box has no answer yet, so a box's keys and clicks do not also
        // reach the caller as surface events.
        return true;
    }
    return false;
}

SurfaceId X11Display::open_message_box(const backend::MessageBoxRequest& request) {
    auto box = MessageBox::open(*this, request);
    if (!box) return 0;
    // Read before the move, which leaves box empty.
    const SurfaceId id = box->surface();
    boxes_[id] = std::move(box);
    return id;
}

int X11Display::message_box_answer(SurfaceId box) {
    auto it = boxes_.find(box);
    // A box whose display went away has no answer to wait for.
    if (it == boxes_.end()) return 0;
    // Stays 0 until the user has chosen, which is what message_box() loops on.
    return it->second->answer();
}

void X11Display::close_message_box(SurfaceId box) { boxes_.erase(box); }

int X11Display::message_box(const backend::MessageBoxRequest& request) {
    const SurfaceId box = open_message_box(request);
    if (!box) return 0;
    Event ev;
    while (message_box_answer(box) == 0 && !lost_) wait_event(ev, -1);
    // Fetched before closing, which destroys the box. A display lost while waiting also ends the
    // loop, and the answer is then 0.
    const int answer = message_box_answer(box);
    close_message_box(box);
    return answer;
}

// The last place the shell gave a main window is kept on the root window,
// so that every program on the display cascades from it; the server is
// grabbed while it is read and written, so two programs starting together
// do not take the same place.
void X11Display::shell_position(Rect& rect) {
    std::optional<Rect> last;
    if (lost_) {
        backend::cascade(last, rect, screenWidth_, screenHeight_);
        return;
    }
    // From here to the ungrab the server attends to this program alone, so nothing slow belongs in
    // between.
    XGrabServer(dpy_);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, root_, shellPosition_, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && count == 4) {
        const long* v = reinterpret_cast<const long*>(data);
        // Without a valid property, as for the first program on a display, last stays empty and
        // cascade() is told so.
        last = Rect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
    }
    if (data) XFree(data);
    backend::cascade(last, rect, screenWidth_, screenHeight_);
    const long v[4] = {rect.x, rect.y, rect.cx, rect.cy};
    XChangeProperty(dpy_, root_, shellPosition_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(v), 4);
    XUngrabServer(dpy_);
    // The ungrab has to leave at once; sitting in the buffer it would keep every other program on
    // the display frozen.
    XFlush(dpy_);
}

void X11Display::offer_copy(SurfaceId surface, std::string_view utf8) {
    Window w = window_of(surface);
    if (!w || lost_) return;
    // A copy is kept because the text is handed over later, whenever another program asks for it.
    copied_ = std::string(utf8);
    copyOwner_ = w;
    XSetSelectionOwner(dpy_, clipboard_, w, CurrentTime);
    XSetSelectionOwner(dpy_, XA_PRIMARY, w, CurrentTime);
    XFlush(dpy_);
}

// Every request gets a reply, refusals included, because the asking program waits for one. A reply
// property of None means refusal, so each branch fills it in after storing the data.
void X11Display::answer_selection_request(const XSelectionRequestEvent& req) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = req.display;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    // Old clients name no property: the target's name is used then.
    Atom property = req.property != kXNone ? req.property : req.target;
    reply.property = kXNone;
    const bool ours = req.owner == copyOwner_ && (req.selection == clipboard_ || req.selection == XA_PRIMARY);
    // One property change has to hold the whole text; larger ones are refused.
    const long room = std::max(XExtendedMaxRequestSize(dpy_), XMaxRequestSize(dpy_)) * 4 - 64;
    if (ours && req.target == targets_) {
        // This list is a promise: each target in it needs a branch here that answers it.
        const Atom offered[] = {targets_, utf8String_, XA_STRING, text_};
        XChangeProperty(dpy_, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), static_cast<int>(std::size(offered)));
        reply.property = property;
    } else if (ours && (req.target == utf8String_ || req.target == text_) && static_cast<long>(copied_.size()) < room) {
        XChangeProperty(dpy_, req.requestor, property, utf8String_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(copied_.data()), static_cast<int>(copied_.size()));
        reply.property = property;
    } else if (ours && req.target == XA_STRING && static_cast<long>(copied_.size()) < room) {
        // Each character becomes one byte, so the Latin-1 text is never longer than the UTF-8 one
        // and the size test above covers it.
        std::string latin = utf8_to_latin1(copied_);
        XChangeProperty(dpy_, req.requestor, property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(latin.data()), static_cast<int>(latin.size()));
        reply.property = property;
    }
    XEvent ev{};
    ev.xselection = reply;
    // With an event mask of 0 the reply goes to the program that created the asking window,
    // whatever events it selected.
    XSendEvent(dpy_, req.requestor, False, 0, &ev);
    XFlush(dpy_);
}

void X11Display::beep(int, int) {
    // The core protocol rings the bell at the server's own pitch; changing
    // the pitch would change it for every other client too.
    if (lost_) return;
    // 0 stands for the volume the user has set, neither louder nor softer.
    XBell(dpy_, 0);
    XFlush(dpy_);
}

}  // namespace pm::x11
