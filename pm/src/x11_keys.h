// Keyboard translation: X key symbols to the layer's virtual keys.
#pragma once

#include "x11_xlib.h"

namespace pm::x11 {

// The VK_* value of a key symbol, 0 when the key is an ordinary character key
// (letters, digits, punctuation) or unknown.
int virtual_key(KeySym sym);

// The code page 850 byte of the character a key types, given the key symbol
// and what XLookupString gave for it (Latin-1 bytes, or none for a character
// Latin-1 lacks); 0 when it types none or one the code page lacks. Window
// texts are code page 850, so a typed a-umlaut is 0x84, as it is drawn.
unsigned char typed_character(KeySym sym, const char* looked_up, int length);

}  // namespace pm::x11
