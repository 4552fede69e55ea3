/*
 * Translates a key press in two independent ways: into the code page 850 byte it types and into a
 * virtual key code. Both are pure functions of their arguments and return 0 when they have no
 * answer, and one key can have both, as the space bar does.
 */
#include "x11_keys.h"

#include "x11_codepage.h"

#include "pm/pmwin.h"

namespace pm::x11 {

unsigned char typed_character(KeySym sym, const char* looked_up, int length) {
    // A Latin-1 byte equals its Unicode code point; the cast stops bytes from 0x80 up from being
    // sign-extended where char is signed.
    if (length == 1) return unicode_to_cp850(static_cast<unsigned char>(looked_up[0]));
    if (length != 0) return 0;
    // Characters beyond Latin-1: a key symbol of the Unicode range, or the
    // two older symbols of code page 850's letters outside Latin-1.
    constexpr KeySym kUnicodeSymbols = 0x01000000;
    constexpr KeySym kDotlessI = 0x02B9, kFWithHook = 0x08F6;  // idotless, function
    // These symbols carry the code point in their low 24 bits: 0x01000131 yields 0x0131.
    if ((sym & 0xFF000000) == kUnicodeSymbols) return unicode_to_cp850(static_cast<char32_t>(sym & 0x00FFFFFF));
    if (sym == kDotlessI) return unicode_to_cp850(0x0131);
    if (sym == kFWithHook) return unicode_to_cp850(0x0192);
    return 0;
}

int virtual_key(KeySym sym) {
    // Function keys are mapped by offset, so XK_F5 becomes VK_F1 + 4; this relies on both ranges
    // being consecutive.
    if (sym >= XK_F1 && sym <= XK_F24) return VK_F1 + static_cast<int>(sym - XK_F1);
    switch (sym) {
        case XK_BackSpace: return VK_BACKSPACE;
        case XK_Tab: return VK_TAB;
        // Shift+Tab usually arrives as this separate symbol, not as XK_Tab with a modifier.
        case XK_ISO_Left_Tab: return VK_BACKTAB;
        case XK_Return: return VK_NEWLINE;
        case XK_KP_Enter: return VK_ENTER;
        case XK_Shift_L:
        case XK_Shift_R: return VK_SHIFT;
        case XK_Control_L:
        case XK_Control_R: return VK_CTRL;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R: return VK_ALT;
        case XK_ISO_Level3_Shift:
        case XK_Mode_switch: return VK_ALTGRAF;
        case XK_Pause: return VK_PAUSE;
        case XK_Break: return VK_BREAK;
        case XK_Caps_Lock: return VK_CAPSLOCK;
        case XK_Escape: return VK_ESC;
        case XK_space:
        case XK_KP_Space: return VK_SPACE;
        case XK_Prior:
        case XK_KP_Prior: return VK_PAGEUP;
        case XK_Next:
        case XK_KP_Next: return VK_PAGEDOWN;
        case XK_End:
        case XK_KP_End: return VK_END;
        case XK_Home:
        case XK_KP_Home: return VK_HOME;
        case XK_Left:
        case XK_KP_Left: return VK_LEFT;
        case XK_Up:
        case XK_KP_Up: return VK_UP;
        case XK_Right:
        case XK_KP_Right: return VK_RIGHT;
        case XK_Down:
        case XK_KP_Down: return VK_DOWN;
        case XK_Print: return VK_PRINTSCRN;
        case XK_Insert:
        case XK_KP_Insert: return VK_INSERT;
        case XK_Delete:
        case XK_KP_Delete: return VK_DELETE;
        case XK_Scroll_Lock: return VK_SCRLLOCK;
        case XK_Num_Lock: return VK_NUMLOCK;
        case XK_Sys_Req: return VK_SYSRQ;
        // Keypad digits, such as XK_KP_7, also end here; only the keypad's navigation symbols are
        // mapped above.
        default: return 0;
    }
}

}  // namespace pm::x11
