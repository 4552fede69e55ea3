// Keyboard translation: X key symbols to the layer's virtual keys.
#pragma once

#include "x11_xlib.h"

namespace pm::x11 {

// The VK_* value of a key symbol, 0 when the key is an ordinary character key
// (letters, digits, punctuation) or unknown.
int virtual_key(KeySym sym);

}  // namespace pm::x11
