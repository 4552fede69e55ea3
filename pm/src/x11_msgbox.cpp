/*
 * Lays out, shows and runs a message box. Opening it measures the text with the system font,
 * computes a BoxLayout once, and creates and shows a surface at the centre of the owner or the
 * screen. After that the caller feeds it the window's events: each may move the focus, change the
 * pressed button or choose a result, and painting redraws everything from that state. The first
 * non-zero result is kept as the answer and later events are ignored. The host is held by
 * reference and must outlive the box.
 */
#include "x11_msgbox.h"

#include <algorithm>

#include "pm/pmwin.h"

namespace pm::x11 {
namespace {

using backend::Colour;
using backend::Rect;

// Sizes are in pixels. kMargin separates the box edge, the icon, the text and the button row from
// one another.
constexpr int kMargin = 12;
constexpr int kButtonGap = 10;
constexpr int kButtonPadX = 12;
constexpr int kButtonPadY = 6;
constexpr int kMinButtonWidth = 64;
// Also the lower limit of the wrapping width, so a tiny screen does not squeeze the text into a
// narrow column.
constexpr int kMinBoxWidth = 200;
constexpr int kMaxTextWidth = 480;
constexpr int kIconSide = 32;

constexpr Colour kFace{15, 0xCCCCCC};  // CLR_PALEGRAY
constexpr Colour kButtonFace{-2, 0xFFFFFF};
constexpr Colour kInk{-1, 0x000000};
constexpr Colour kShadow{8, 0x808080};
constexpr Colour kHand{2, 0xFF0000};     // CLR_RED: stop
constexpr Colour kNotice{9, 0x000080};   // CLR_DARKBLUE: question, information
constexpr Colour kWarning{6, 0xFFFF00};  // CLR_YELLOW: exclamation

// Drops the mnemonic markers, so that measuring and drawing both use the text as shown: "~Yes"
// becomes "Yes".
std::string label_text(std::string_view label) {
    std::string out;
    for (char c : label)
        if (c != '~') out += c;
    return out;
}

// Splits one paragraph into lines no wider than maxWidth, at blanks where
// possible and inside over-long words otherwise.
void wrap(std::string_view para, int maxWidth, const std::function<int(std::string_view)>& width,
          std::vector<std::string>& out) {
    // Lines are filled greedily: a word joins the current line while the result still fits. An
    // empty paragraph skips the loop and yields one empty line, which preserves blank lines in the
    // text.
    std::string line;
    std::size_t i = 0;
    while (i < para.size()) {
        std::size_t end = para.find(' ', i);
        if (end == std::string_view::npos) end = para.size();
        std::string word(para.substr(i, end - i));
        std::string trial = line.empty() ? word : line + " " + word;
        if (width(trial) <= maxWidth) {
            line = std::move(trial);
        } else {
            if (!line.empty()) out.push_back(line);
            line.clear();
            // A word longer than a line is cut where it no longer fits.
            while (!word.empty() && width(word) > maxWidth) {
                // At least one byte is taken even if it is too wide by itself, otherwise the loop
                // would never end. With 10 pixels per character and a limit of 50, "abcdefgh"
                // gives "abcde" and leaves "fgh".
                std::size_t n = 1;
                while (n < word.size() && width(std::string_view(word).substr(0, n + 1)) <= maxWidth) ++n;
                out.push_back(word.substr(0, n));
                word.erase(0, n);
            }
            // The rest of the word starts the next line, and following words may still join it.
            line = word;
        }
        i = end + 1;
    }
    out.push_back(line);
}

}  // namespace

char button_mnemonic(std::string_view label) {
    std::size_t tilde = label.find('~');
    char c = 0;
    // A "~" at the very end marks nothing, so "Save~" falls back to its first letter and gives
    // 's'.
    if (tilde != std::string_view::npos && tilde + 1 < label.size()) c = label[tilde + 1];
    else if (!label.empty()) c = label[0];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return c;
}

BoxLayout layout_message_box(const backend::MessageBoxRequest& request,
                             const std::function<int(std::string_view)>& width, int ascent, int descent,
                             int screenWidth, int screenHeight) {
    BoxLayout b;
    b.ascent = ascent;
    // At least 1, because the number of lines that fit is found by dividing by it.
    b.lineHeight = std::max(1, ascent + descent);
    // Two thirds of the screen within fixed limits: 640 pixels give 426, while 1024 give 682, cut
    // to 480.
    int maxText = std::clamp(screenWidth * 2 / 3, kMinBoxWidth, kMaxTextWidth);
    std::string_view text = request.text;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        std::string_view para = text.substr(start, nl == std::string_view::npos ? text.npos : nl - start);
        wrap(para, maxText, width, b.lines);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    // A text ending in a line break leaves no empty line at the bottom.
    while (b.lines.size() > 1 && b.lines.back().empty()) b.lines.pop_back();
    int buttonHeight = b.lineHeight + 2 * kButtonPadY;
    // The box itself uses three vertical margins; the fourth leaves some screen free. With 480
    // pixels and lines of 16, the buttons are 28 high and (480 - 48 - 28) / 16 = 25 lines fit.
    int room = (screenHeight - 4 * kMargin - buttonHeight) / b.lineHeight;
    // One line is kept however small the screen is; the cast also needs a value that is not
    // negative.
    std::size_t maxLines = static_cast<std::size_t>(std::max(room, 1));
    if (b.lines.size() > maxLines) {
        b.lines.resize(maxLines);
        std::string& last = b.lines.back();
        while (!last.empty() && width(last + "...") > maxText) last.pop_back();
        last += "...";
    }

    int textWidth = 0;
    for (const auto& l : b.lines) textWidth = std::max(textWidth, width(l));
    std::vector<int> widths;
    int row = 0;
    for (const auto& button : request.buttons) {
        // A label 16 pixels wide needs 16 + 24 = 40 and so gets the minimum of 64.
        widths.push_back(std::max(kMinButtonWidth, width(label_text(button.label)) + 2 * kButtonPadX));
        row += widths.back();
    }
    // Gaps lie only between buttons, so there is one fewer than buttons; the check keeps the
    // unsigned subtraction from wrapping when there are none.
    if (!widths.empty()) row += kButtonGap * static_cast<int>(widths.size() - 1);

    // The icon the style asks for stands left of the text.
    switch (request.style & MB_ICONMASK) {
        case MB_ICONHAND: b.iconMark = 'X'; break;
        case MB_ICONQUESTION: b.iconMark = '?'; break;
        case MB_ICONEXCLAMATION: b.iconMark = '!'; break;
        case MB_ICONASTERISK: b.iconMark = 'i'; break;
        default: b.iconMark = 0; break;
    }
    int indent = b.iconMark ? kIconSide + kMargin : 0;
    // The widest of the minimum, the text with its icon, and the button row decides, so the row's
    // starting x below cannot be negative.
    b.width = std::max({kMinBoxWidth, indent + textWidth + 2 * kMargin, row + 2 * kMargin});
    b.textX = kMargin + indent;
    b.textY = kMargin;
    // A short text still reserves the height of the icon, so the buttons never overlap it.
    int textHeight = std::max(b.lineHeight * static_cast<int>(b.lines.size()), b.iconMark ? kIconSide : 0);
    if (b.iconMark) b.icon = {kMargin, kMargin, kIconSide, kIconSide};
    int buttonsY = kMargin + textHeight + kMargin;
    b.height = buttonsY + buttonHeight + kMargin;
    // Two buttons of 64 make a row of 138; in a box 200 wide they start at 31 and 105.
    int x = (b.width - row) / 2;
    for (int w : widths) {
        b.buttons.push_back({x, buttonsY, w, buttonHeight});
        x += w + kButtonGap;
    }
    return b;
}

MessageBox::MessageBox(BoxHost& d, const backend::MessageBoxRequest& req) : d_(d), req_(req) {}

std::unique_ptr<MessageBox> MessageBox::open(BoxHost& d, const backend::MessageBoxRequest& req) {
    // Buttons are required here because key() indexes them by the focus and takes a remainder by
    // their count.
    if (d.lost() || req.buttons.empty()) return nullptr;
    backend::FontId font = d.system_font_id();
    if (!font) return nullptr;
    // The constructor is private, so std::make_unique cannot be used.
    std::unique_ptr<MessageBox> box(new MessageBox(d, req));
    const backend::FontInfo& sys = d.system_font();
    auto measure = [&d, font](std::string_view s) { return d.text_width(font, s); };
    box->layout_ = layout_message_box(req, measure, sys.ascent, sys.descent, d.screen_width(), d.screen_height());
    box->font_ = font;
    // An out-of-range default is pulled to the nearest button, which keeps focused_ a valid index.
    box->focused_ = std::clamp(req.default_button, 0, static_cast<int>(req.buttons.size()) - 1);

    // Centred on the owner's window when there is one, else on the screen.
    int cx = d.screen_width() / 2, cy = d.screen_height() / 2;
    Display* dpy = d.display();
    if (Window owner = d.window_of(req.owner)) {
        XWindowAttributes a{};
        Window child = 0;
        int ox = 0, oy = 0;
        // The owner's own x and y are relative to its parent, which may be a window manager's
        // frame, so its origin is translated to root coordinates. If either call fails, the screen
        // centre stays in use.
        if (XGetWindowAttributes(dpy, owner, &a) &&
            XTranslateCoordinates(dpy, owner, DefaultRootWindow(dpy), 0, 0, &ox, &oy, &child)) {
            cx = ox + a.width / 2;
            cy = oy + a.height / 2;
        }
    }
    const BoxLayout& l = box->layout_;
    Rect where{std::max(0, cx - l.width / 2), std::max(0, cy - l.height / 2), l.width, l.height};
    box->surface_ = d.create_surface(where, req.caption);
    // The box destroyed on this return has no surface yet, so its destructor does nothing.
    if (!box->surface_) return nullptr;
    box->window_ = d.window_of(box->surface_);
    // Taken before the box is shown, so that a key already held down, such as the Enter that led
    // to this box, does not answer it.
    XQueryKeymap(dpy, box->held_);
    // Marked before it is shown, so that the window manager can treat it as a dialog from the
    // start.
    d.make_dialog(box->surface_, req.owner, req.system_modal);
    d.show_surface(box->surface_, true);
    return box;
}

MessageBox::~MessageBox() {
    if (!surface_) return;
    d_.destroy_surface(surface_);
    // The box is gone from the screen when its caller goes on.
    if (Display* live = d_.display()) XSync(live, False);
}

void MessageBox::paint() {
    Rect all{0, 0, layout_.width, layout_.height};
    d_.fill_rect(surface_, all, kFace, all);
    if (layout_.iconMark) {
        const Colour& face = layout_.iconMark == 'X' ? kHand : layout_.iconMark == '!' ? kWarning : kNotice;
        const Colour& mark = layout_.iconMark == '!' ? kInk : kButtonFace;
        d_.fill_rect(surface_, layout_.icon, face, all);
        char letter[2] = {layout_.iconMark, 0};
        int lx = layout_.icon.x + (layout_.icon.cx - d_.text_width(font_, letter)) / 2;
        // Centres the line vertically, then adds the ascent because the text is placed by its
        // baseline.
        int ly = layout_.icon.y + (layout_.icon.cy - layout_.lineHeight) / 2 + layout_.ascent;
        d_.draw_text(surface_, font_, lx, ly, letter, mark, false, false, all);
    }
    int y = layout_.textY + layout_.ascent;
    for (const auto& line : layout_.lines) {
        d_.draw_text(surface_, font_, layout_.textX, y, line, kInk, false, false, all);
        y += layout_.lineHeight;
    }
    for (std::size_t i = 0; i < layout_.buttons.size(); ++i) {
        const Rect& r = layout_.buttons[i];
        bool isDefault = static_cast<int>(i) == req_.default_button;
        int border = isDefault ? 2 : 1;
        // The frame is made by filling the whole button with ink and covering the inside with the
        // face, 2 pixels in for the default button and 1 for others.
        d_.fill_rect(surface_, r, kInk, all);
        Rect face{r.x + border, r.y + border, r.cx - 2 * border, r.cy - 2 * border};
        d_.fill_rect(surface_, face, static_cast<int>(i) == pressed_ ? kShadow : kButtonFace, all);
        std::string label = label_text(req_.buttons[i].label);
        int tx = r.x + (r.cx - d_.text_width(font_, label)) / 2;
        int ty = r.y + (r.cy - layout_.lineHeight) / 2 + layout_.ascent;
        d_.draw_text(surface_, font_, tx, ty, label, kInk, false, false, all);
        if (static_cast<int>(i) == focused_) {
            // Focus mark: a thin line under the label.
            d_.fill_rect(surface_, {tx, ty + 2, d_.text_width(font_, label), 1}, kShadow, all);
        }
    }
    d_.flush();
}

int MessageBox::hit(int x, int y) const {
    // The right and bottom edges are excluded: a button at x 31 with width 64 covers 31 to 94.
    // Points in the gaps hit nothing.
    for (std::size_t i = 0; i < layout_.buttons.size(); ++i) {
        const Rect& r = layout_.buttons[i];
        if (x >= r.x && x < r.x + r.cx && y >= r.y && y < r.y + r.cy) return static_cast<int>(i);
    }
    return -1;
}

// Returns the result when the key chose a button, otherwise 0.
int MessageBox::key(XKeyEvent& ev) {
    char buf[8];
    KeySym sym = NoSymbol;
    int len = XLookupString(&ev, buf, sizeof buf, &sym, nullptr);
    int count = static_cast<int>(req_.buttons.size());
    switch (sym) {
        case XK_Return:
        case XK_KP_Enter:
        // These keys choose the focused button, which may no longer be the default one after Tab
        // or a click.
        case XK_space: return req_.buttons[static_cast<std::size_t>(focused_)].result;
        case XK_Escape: return req_.escape_result;
        case XK_Tab:
        case XK_Right:
        case XK_Down:
            focused_ = (focused_ + 1) % count;
            paint();
            return 0;
        case XK_ISO_Left_Tab:
        case XK_Left:
        case XK_Up:
            // Adding count first avoids a negative remainder: from button 0 of 3 it goes to (0 + 3
            // - 1) % 3 = 2.
            focused_ = (focused_ + count - 1) % count;
            paint();
            return 0;
        default: break;
    }
    if (len == 1) {
        char c = buf[0];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Letters are compared in lower case, so Shift and Caps Lock do not matter. If two buttons
        // share a letter, the first one wins.
        for (const auto& b : req_.buttons)
            if (c != 0 && button_mnemonic(b.label) == c) return b.result;
    }
    return 0;
}

bool MessageBox::handle(XEvent& ev) {
    if (answer_ != 0) return false;
    int result = 0;
    switch (ev.type) {
        case kXExpose:
            // Exposures come in series; painting waits for the last, since each paint redraws the
            // whole box.
            if (ev.xexpose.count == 0) paint();
            break;
        // X refuses the focus to a window that is not viewable, so it is set only once the window
        // has been mapped.
        case MapNotify: XSetInputFocus(d_.display(), window_, RevertToParent, CurrentTime); break;
        case KeyPress: {
            const unsigned code = ev.xkey.keycode;
            // XQueryKeymap gives one bit per key code: code 36 is bit 4 of byte 4.
            const bool was_held = code < 256 && (held_[code / 8] & (1 << (code % 8)));
            if (!was_held) result = key(ev.xkey);
            break;
        }
        case KeyRelease: {
            const unsigned code = ev.xkey.keycode;
            if (code < 256) held_[code / 8] = static_cast<char>(held_[code / 8] & ~(1 << (code % 8)));
            break;
        }
        case ButtonPress:
            if (ev.xbutton.button == Button1) {
                // A press outside the buttons stores -1, so a later release cannot choose
                // anything.
                pressed_ = hit(ev.xbutton.x, ev.xbutton.y);
                if (pressed_ >= 0) focused_ = pressed_;
                paint();
            }
            break;
        case ButtonRelease:
            if (ev.xbutton.button == Button1) {
                int at = hit(ev.xbutton.x, ev.xbutton.y);
                // Only a release over the button that was pressed counts, so sliding off it
                // cancels the click. The test for at >= 0 is needed because both values are -1
                // when press and release miss.
                if (at >= 0 && at == pressed_) result = req_.buttons[static_cast<std::size_t>(at)].result;
                pressed_ = -1;
                if (!result) paint();
            }
            break;
        case ClientMessage:
            // Closing the window counts as Escape; a result of 0 would leave the box open.
            if (d_.is_close_request(ev)) result = req_.escape_result;
            break;
        default: break;
    }
    answer_ = result;
    return result != 0;
}

}  // namespace pm::x11
