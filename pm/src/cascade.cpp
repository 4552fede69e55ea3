/*
 * Steps each new window on from the last position, and stores the result for the next call.
 */
#include "cascade.h"

namespace pm::backend {

void cascade(std::optional<Rect>& last, Rect& rect, int screen_width, int screen_height) {
    int x = screen_width / 8, y = screen_height / 8;
    if (last) {
        x = last->x + kCascadeStep;
        y = last->y + kCascadeStep;
        const bool fits = x >= 0 && y >= 0 && x + rect.cx <= screen_width && y + rect.cy <= screen_height;
        // At x 352 a window 300 wide would reach 652, so on a 640 wide screen both coordinates go
        // back to 0.
        if (!fits) x = y = 0;
    }
    rect.x = x;
    rect.y = y;
    last = rect;
}

}  // namespace pm::backend
