// A second client of a test X server that looks at the windows of the program
// under test and drives them, as another program or the window manager would:
// names and properties, pixels read back, keys, buttons and close requests sent.
//
// X errors on the client's requests do not end the test process: they are
// recorded, and a test that expects none checks `error_report()` (empty when
// there was none). Events are sent synchronously, so an error they cause is
// recorded before the call returns. Input that may end the program (an Exit
// key, a close request) is sent as `Input::MayClose`: the window being gone
// by then is the expected outcome, not an error.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace pm::x11::testing {

// How long a test waits for something the program under test does, as a safety
// net only: the waits end as soon as the condition holds. Generous, so that a
// loaded machine with one core does not outrun it.
constexpr std::chrono::milliseconds kWaitLimit{30000};

// Polls `condition` until it holds (true) or `limit` has passed (false).
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = kWaitLimit);

class XClient {
public:
    // An area of a window, top-left origin, in pixels.
    struct Area {
        int x = 0;
        int y = 0;
        int cx = 0;
        int cy = 0;
    };

    // An X error the server reported on one of this client's requests.
    struct Error {
        unsigned long serial = 0;
        int error_code = 0;
        int request_code = 0;
        int minor_code = 0;
        unsigned long resource = 0;
    };

    // Whether input may make the program destroy the window it is sent to.
    enum class Input { Ordinary, MayClose };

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

    // The senders return true when the event reached the window, false when
    // the window was gone (an X error unless the input was MayClose) or the
    // connection is lost.
    bool send_key(Window w, KeySym sym, unsigned state, bool press = true, Input input = Input::Ordinary);
    // A press followed by its release.
    bool type_key(Window w, KeySym sym, unsigned state, Input input = Input::Ordinary);
    // `state` holds the modifier keys (ShiftMask, ...) held meanwhile.
    bool send_button(Window w, int x, int y, unsigned button, bool press, Input input = Input::Ordinary,
                     unsigned state = 0);
    // A press and a release at the same place.
    bool click(Window w, int x, int y, unsigned button, Input input = Input::Ordinary, unsigned state = 0);
    // WM_DELETE_WINDOW, the window manager's close request: input that may
    // close the window by its nature.
    bool request_close(Window w);

    // The mapped top-level windows named `title`, as they are now.
    std::vector<Window> top_levels(const std::string& title);
    // Where a window is on the screen and its size; zero when it is gone.
    Area screen_area(Window w);
    // What a program pasting from `selection` ("CLIPBOARD", "PRIMARY") gets
    // as `target` ("UTF8_STRING", "STRING"); none when the owner refused or
    // nobody owns it.
    std::optional<std::string> selection(const char* selection, const char* target);
    // The mapped top-level window named `title`, waiting up to `wait_ms`
    // for it to appear; 0 when none did.
    Window find_top_level(const std::string& title, int wait_ms = static_cast<int>(kWaitLimit.count()));

    // The X errors recorded so far (after a round trip, so that every request
    // sent has been answered), oldest first.
    std::vector<Error> errors();
    void clear_errors();
    // One line per recorded error, with its name, request and resource, and a
    // line when the connection was lost; empty when all went well. For
    // `EXPECT_EQ(x.error_report(), "")`.
    std::string error_report();
    // The server closed the connection (it ended or was stopped).
    bool lost() const { return lost_; }

private:
    bool send(Window w, bool propagate, long mask, XEvent& ev, Input input);
    static void on_connection_lost(Display* dpy, void* self);

    Display* dpy_;
    std::atomic<bool> lost_{false};
    std::vector<Error> errors_;  // written by the error handler, under its lock
};

}  // namespace pm::x11::testing
