// Xlib for the X11 backend. Xlib defines event types and "None" as macros
// whose names the backend interface also uses (Event::Kind::Expose, ...);
// this header includes every X header the backend needs, keeps those values
// as constants, and removes the macros. X11 files include Xlib only here.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace pm::x11 {
inline constexpr long kXNone = None;
inline constexpr int kXExpose = Expose;
inline constexpr int kXFocusIn = FocusIn;
inline constexpr int kXFocusOut = FocusOut;
}  // namespace pm::x11

#undef None
#undef Expose
#undef FocusIn
#undef FocusOut
