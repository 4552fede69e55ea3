// What the core is drawing right now, for backends that record drawing.
#pragma once

#include <cstdint>

#include "pm/os2def.h"

namespace pm::core {

// Set by the core around every backend drawing call: the window whose
// presentation space draws, its top-level window, and where the window lies in
// its surface (left and top edge in surface pixels, and its height), so that
// surface coordinates can be turned back into window coordinates.
struct DrawContext {
    HWND hwnd = 0;
    HWND frame = 0;
    int surface_left = 0;
    int surface_top = 0;
    int window_cy = 0;
};

const DrawContext& current_draw_context();

}  // namespace pm::core

namespace pm::core {

// The top-level window shown in a surface, NULLHANDLE when none.
HWND frame_of_surface(std::uint32_t surface);

}  // namespace pm::core
