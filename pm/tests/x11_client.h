// A second client of a test X server that looks at the windows of the program
// under test and drives them, as another program or the window manager would:
// names and properties, pixels read back, keys, buttons and close requests sent.
#pragma once

#include <cstdint>
#include <string>

#include <X11/Xlib.h>

namespace pm::x11::testing {

class XClient {
public:
    // An area of a window, top-left origin, in pixels.
    struct Area {
        int x = 0;
        int y = 0;
        int cx = 0;
        int cy = 0;
    };

    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Null when the server could not be reached.
    Display* dpy() const { return dpy_; }

    // WM_NAME as Xlib fetches it; empty when there is none.
    std::string wm_name(Window w);
    // A text property of the given type (e.g. "_NET_WM_NAME", "UTF8_STRING");
    // empty when it is missing or of another type.
    std::string text_property(Window w, const char* name, const char* type);
    std::string net_wm_name(Window w) { return text_property(w, "_NET_WM_NAME", "UTF8_STRING"); }
    // A CARDINAL property of one value; -1 when there is none.
    long cardinal(Window w, const char* name);

    // 0xRRGGBB of one pixel (depth 24 TrueColor, as Xvfb runs); 0xDEADBEEF
    // when it cannot be read.
    std::uint32_t pixel(Window w, int x, int y);
    // Number of pixels of the area that are not `background`; -1 when the
    // area cannot be read.
    int ink(Window w, const Area& area, std::uint32_t background);

    void send_key(Window w, KeySym sym, unsigned state, bool press = true);
    // A press followed by its release.
    void type_key(Window w, KeySym sym, unsigned state);
    void send_button(Window w, int x, int y, unsigned button, bool press);
    // WM_DELETE_WINDOW, the window manager's close request.
    void request_close(Window w);

    // The mapped top-level window named `title`, waiting up to `wait_ms`
    // for it to appear; 0 when none did.
    Window find_top_level(const std::string& title, int wait_ms = 5000);

private:
    Display* dpy_;
};

}  // namespace pm::x11::testing
