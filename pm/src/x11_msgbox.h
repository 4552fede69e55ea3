// Message boxes on X11: a small dialog window with the text and a row of
// buttons. The box answers the events of its own window; the program's loop
// goes on meanwhile (see WinMessageBox).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "x11_xlib.h"

namespace pm::x11 {

// What a box needs of the display it is shown on: the backend's own calls,
// and the X connection, the X window of a surface, dialog marking and the
// window manager's close request. The X11 backend is one.
class BoxHost : public backend::Backend {
public:
    // The display connection was lost: every call is a harmless failure.
    virtual bool lost() const = 0;
    // The X connection, null once lost.
    virtual Display* display() const = 0;
    virtual Window window_of(backend::SurfaceId id) const = 0;
    // Marks a surface as a dialog belonging to `owner` (transient for it),
    // kept above other windows when `above` is set.
    virtual void make_dialog(backend::SurfaceId id, backend::SurfaceId owner, bool above) = 0;
    // The window manager's request to close a window (WM_DELETE_WINDOW).
    virtual bool is_close_request(const XEvent& ev) const = 0;
};

struct BoxLayout {
    int width = 0;
    int height = 0;
    int lineHeight = 0;
    int ascent = 0;
    std::vector<std::string> lines;  // the text, wrapped
    int textX = 0;
    int textY = 0;                       // top of the first line
    char iconMark = 0;                   // letter of the icon (MB_ICON* style), 0 for none
    backend::Rect icon{};                // where the icon goes
    std::vector<backend::Rect> buttons;  // one per request button
};

// Places the text (broken at '\n' and wrapped at word boundaries to fit the
// screen) above a centred row of buttons. `width` measures a text in pels. A
// text too long for the screen is cut, its last shown line ending in "...",
// so that the buttons stay on the screen.
BoxLayout layout_message_box(const backend::MessageBoxRequest& request,
                             const std::function<int(std::string_view)>& width, int ascent, int descent,
                             int screenWidth, int screenHeight);

// The letter that chooses a button from the keyboard: the one after "~", else
// the label's first letter; lower case, 0 for none.
char button_mnemonic(std::string_view label);

// A message box on the screen. It handles the X events of its own window
// (handle); the rest of the program's events go on as usual meanwhile.
class MessageBox {
public:
    // Shows the box; null when it cannot be shown (display lost, no font, no
    // buttons, no window).
    static std::unique_ptr<MessageBox> open(BoxHost& display, const backend::MessageBoxRequest& request);
    ~MessageBox();
    MessageBox(const MessageBox&) = delete;
    MessageBox& operator=(const MessageBox&) = delete;

    backend::SurfaceId surface() const { return surface_; }
    Window window() const { return window_; }
    // Takes one event of the box's window; true when it chose the answer.
    bool handle(XEvent& ev);
    // The chosen button's result, 0 while none was chosen.
    int answer() const { return answer_; }

private:
    MessageBox(BoxHost& display, const backend::MessageBoxRequest& request);
    void paint();
    int hit(int x, int y) const;
    int key(XKeyEvent& ev);

    BoxHost& d_;
    backend::MessageBoxRequest req_;
    BoxLayout layout_;
    backend::SurfaceId surface_ = 0;
    Window window_ = 0;
    backend::FontId font_ = 0;
    int focused_ = 0;
    int pressed_ = -1;
    int answer_ = 0;
    // Keys that were down when the box appeared: their presses (repeats)
    // are not the user's answer to the box, until they have been released.
    char held_[32] = {};
};

}  // namespace pm::x11
