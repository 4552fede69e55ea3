// The button class: push buttons (with the default button's heavier border)
// and check boxes, plain or automatic, worked with the mouse and the space
// bar.
#include <algorithm>

#include "controls.h"

namespace pm::core {
namespace {

// Paints button windows and turns input into notifications for their owner. button_proc receives
// the messages; mouse, space bar and BM_CLICK all end in press_button, which alone decides what
// the owner is told. The checked and pressed flags live in a ButtonData attached to the window,
// and the painters read them, so a change of either is followed by invalidate_window. The low four
// style bits select the kind of button, and BS_DEFAULT is tested apart from them.
constexpr ULONG kTypeMask = 0x000F;

struct ButtonData final : WindowData {
    bool checked = false;
    bool pressed = false;  // mouse button went down on it and is still down
};

// Creates the data on first use, so a button needs no set-up message. The cast is unchecked: call
// this only for windows whose `data` is empty or already a ButtonData.
ButtonData* data_of(Window* w) {
    if (!w->data) w->data = std::make_unique<ButtonData>();
    return static_cast<ButtonData*>(w->data.get());
}

bool is_check_box(const Window* w) {
    const ULONG type = w->style & kTypeMask;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
}

void paint_push_button(HPS hps, Window* w, bool focused) {
    ButtonData* d = data_of(w);
    RECTL all{0, 0, w->cx, w->cy};
    WinFillRect(hps, &all, CLR_PALEGRAY);
    draw_outline(hps, all, CLR_BLACK, (w->style & BS_DEFAULT) ? 2 : 1);
    const int inset = (w->style & BS_DEFAULT) ? 2 : 1;
    // Coordinates grow upwards here and the right and top edges are exclusive. A default button of
    // 80 by 24 gets the face {2, 2, 78, 22}, and its top strip covers only row 21.
    RECTL face{inset, inset, w->cx - inset, w->cy - inset};
    // Raised: light top and left edges, dark bottom and right ones; pressed
    // the other way round.
    const LONG light = d->pressed ? CLR_DARKGRAY : CLR_WHITE;
    const LONG dark = d->pressed ? CLR_WHITE : CLR_DARKGRAY;
    RECTL top{face.xLeft, face.yTop - 1, face.xRight, face.yTop};
    RECTL left{face.xLeft, face.yBottom, face.xLeft + 1, face.yTop};
    RECTL bottom{face.xLeft, face.yBottom, face.xRight, face.yBottom + 1};
    RECTL right{face.xRight - 1, face.yBottom, face.xRight, face.yTop};
    WinFillRect(hps, &top, light);
    WinFillRect(hps, &left, light);
    WinFillRect(hps, &bottom, dark);
    WinFillRect(hps, &right, dark);
    RECTL text = face;
    // The label moves one pel right and one down; down means smaller y values.
    if (d->pressed) {
        text.xLeft += 1;
        text.xRight += 1;
        text.yTop -= 1;
        text.yBottom -= 1;
    }
    WinDrawText(hps, -1, w->text.c_str(), &text, CLR_BLACK, CLR_PALEGRAY, DT_CENTER | DT_VCENTER | DT_MNEMONIC);
    if (focused) {
        RECTL ring{face.xLeft + 2, face.yBottom + 2, face.xRight - 2, face.yTop - 2};
        draw_outline(hps, ring, CLR_DARKGRAY);
    }
}

void paint_check_box(HPS hps, Window* w, bool focused) {
    ButtonData* d = data_of(w);
    RECTL all{0, 0, w->cx, w->cy};
    WinFillRect(hps, &all, CLR_PALEGRAY);
    // The box follows the smaller of window and font height: 20 and 16 give a size of 12 with its
    // bottom at 4. Below 10 the minimum of 6 applies.
    const int size = std::max(6, std::min<int>(w->cy, system_font_height()) - 4);
    const int bottom = (w->cy - size) / 2;
    RECTL box{1, bottom, 1 + size, bottom + size};
    WinFillRect(hps, &box, CLR_WHITE);
    draw_outline(hps, box, CLR_BLACK);
    if (d->checked) {
        // A cross of two diagonals, two pels thick.
        for (int i = 2; i < size - 2; ++i) {
            // `a` falls from the top left while `b` mirrors it from the bottom left. With size 12,
            // i runs from 2 to 9, so both stay off the outermost pels of the box.
            RECTL a{box.xLeft + i, box.yTop - 1 - i - 1, box.xLeft + i + 1, box.yTop - 1 - i + 1};
            RECTL b{box.xLeft + i, box.yBottom + i, box.xLeft + i + 1, box.yBottom + i + 2};
            WinFillRect(hps, &a, CLR_BLACK);
            WinFillRect(hps, &b, CLR_BLACK);
        }
    }
    auto& be = *core()->backend;
    std::string shown;
    // The mnemonic mark is left out of the measured width, so the focus ring fits the label as
    // displayed.
    for (char c : w->text)
        if (c != '~') shown.push_back(c);
    const int tw = be.text_width(be.system_font_id(), shown);
    RECTL text{box.xRight + 4, 0, std::min<LONG>(w->cx, box.xRight + 4 + tw + 2), w->cy};
    WinDrawText(hps, -1, w->text.c_str(), &text, CLR_BLACK, CLR_PALEGRAY, DT_LEFT | DT_VCENTER | DT_MNEMONIC);
    if (focused) {
        const int h = std::min(w->cy, system_font_height() + 2);
        RECTL ring{text.xLeft - 2, (w->cy - h) / 2, text.xRight, (w->cy - h) / 2 + h};
        draw_outline(hps, ring, CLR_DARKGRAY);
    }
}

}  // namespace

bool is_push_button(const Window* w) {
    return w != nullptr && is_class(w, WC_BUTTON) && (w->style & kTypeMask) == BS_PUSHBUTTON;
}

// Disabled buttons stop here, which also covers BM_CLICK and the space bar. Without an owner the
// parent is notified.
void press_button(Window* w) {
    if (w == nullptr || !is_class(w, WC_BUTTON) || (w->style & WS_DISABLED)) return;
    const HWND owner = w->owner != NULLHANDLE ? w->owner : w->parent;
    if (is_check_box(w)) {
        // The state flips before the owner hears of it, so a BM_QUERYCHECK from its WM_CONTROL
        // handler gets the new value. A plain BS_CHECKBOX keeps its state until BM_SETCHECK.
        if ((w->style & kTypeMask) == BS_AUTOCHECKBOX) {
            data_of(w)->checked = !data_of(w)->checked;
            invalidate_window(w, nullptr, false);
        }
        WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(w->id, BN_CLICKED), MPFROMHWND(w->handle));
        return;
    }
    // Posted, not sent: the owner acts on the command later from its queue, after this call has
    // returned.
    WinPostMsg(owner, WM_COMMAND, MPFROMSHORT(w->id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

MRESULT button_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Window* w = find(hwnd);
    if (w == nullptr) return nullptr;
    switch (msg) {
        case WM_PAINT: {
            HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
            const bool focused = core()->focus == hwnd;
            if (is_check_box(w)) paint_check_box(hps, w, focused);
            else paint_push_button(hps, w, focused);
            WinEndPaint(hps);
            return nullptr;
        }
        // Returns the previous state, repaints only on a real change and does not notify the
        // owner.
        case BM_SETCHECK: {
            ButtonData* d = data_of(w);
            const bool old = d->checked;
            d->checked = SHORT1FROMMP(mp1) != 0;
            if (old != d->checked) invalidate_window(w, nullptr, false);
            return MRFROMSHORT(old ? 1 : 0);
        }
        case BM_QUERYCHECK: return MRFROMSHORT(data_of(w)->checked ? 1 : 0);
        case BM_CLICK: press_button(w); return nullptr;
        case WM_SETFOCUS: invalidate_window(w, nullptr, false); return nullptr;
        case WM_BUTTON1DOWN:
            if (w->style & WS_DISABLED) return nullptr;
            WinDefWindowProc(hwnd, msg, mp1, mp2);
            set_focus(hwnd);
            data_of(w)->pressed = true;
            invalidate_window(w, nullptr, false);
            return MRFROMSHORT(TRUE);
        case WM_BUTTON1UP: {
            ButtonData* d = data_of(w);
            // A release counts only after a press on this button. Letting go outside clears
            // `pressed` but clicks nothing.
            if (!d->pressed) return nullptr;
            d->pressed = false;
            invalidate_window(w, nullptr, false);
            // The casts restore the sign: 0xFFFF becomes -1, left of or below the window.
            const auto x = static_cast<SHORT>(SHORT1FROMMP(mp1)), y = static_cast<SHORT>(SHORT2FROMMP(mp1));
            if (x >= 0 && y >= 0 && x < w->cx && y < w->cy) press_button(w);
            return MRFROMSHORT(TRUE);
        }
        case WM_CHAR: {
            const USHORT fs = SHORT1FROMMP(mp1);
            const USHORT ch = SHORT1FROMMP(mp2);
            const USHORT vkey = SHORT2FROMMP(mp2);
            if (fs & KC_KEYUP) return nullptr;
            // Space may arrive as a virtual key or as a plain character. Shift is allowed; with
            // Alt or Ctrl the key goes to the default procedure.
            if ((vkey == VK_SPACE || (vkey == 0 && ch == ' ')) && (fs & (KC_ALT | KC_CTRL)) == 0) {
                press_button(w);
                return MRFROMSHORT(TRUE);
            }
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
        default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm::core
