// Where the shell puts a new main window: a step right of and below the last
// one it placed, so that windows opened one after another do not cover each
// other exactly.
#pragma once

#include <optional>

#include "backend.h"

namespace pm::backend {

// Pels between two windows placed one after another.
inline constexpr int kCascadeStep = 32;

// Fills in rect's position (screen coordinates, top-left origin) from the
// last position placed (none: the first window of the display, an eighth of
// the screen in from its top-left corner) and remembers it in `last`. A
// window that would reach past the screen's right or bottom edge starts the
// cascade again at the screen's corner.
void cascade(std::optional<Rect>& last, Rect& rect, int screen_width, int screen_height);

}  // namespace pm::backend
