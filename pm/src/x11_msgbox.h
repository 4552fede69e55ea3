// Message boxes on X11: a small dialog window with the text and a row of
// buttons, run modally until a button is chosen.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"

namespace pm::x11 {

class X11Display;

struct BoxLayout {
    int width = 0;
    int height = 0;
    int lineHeight = 0;
    int ascent = 0;
    std::vector<std::string> lines;          // the text, wrapped
    int textX = 0;
    int textY = 0;                           // top of the first line
    char iconMark = 0;                       // letter of the icon (MB_ICON* style), 0 for none
    backend::Rect icon{};                    // where the icon goes
    std::vector<backend::Rect> buttons;      // one per request button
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

// Shows the box and returns the chosen button's result, 0 when it cannot be
// shown (display lost, no font, no buttons). While it is up, other windows
// get their repaints but no input.
int run_message_box(X11Display& display, const backend::MessageBoxRequest& request);

}  // namespace pm::x11
