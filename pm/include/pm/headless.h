// Test control of the headless backend.
//
// Choosing the backend: WinInitialize uses the X11 backend unless the
// headless one was asked for, either by calling pm::headless::use() before
// WinInitialize or by the environment setting PM_BACKEND=headless. When X11 is
// chosen and no display can be opened, WinInitialize prints the reason to
// standard error and returns NULLHANDLE (WinGetLastError: PMERR_NO_DISPLAY).
//
// The headless backend has no display. Its screen is 1024 x 768 pels and its
// font resolution is 100 x 100 dpi. Its fonts, in enumeration order:
//
//   face             points   res      pitch   notes
//   "System"         10       100x100  prop.   the system font (menus, statics, boxes)
//   "Courier"        8,10,12  100x100  fixed
//   "Courier"        10       75x75    fixed   other resolution: not usable on this screen
//   "Helv"           8,10,12  100x100  prop.
//   "Tms Rmn"        10,14    100x100  prop.
//   "Courier Outline"  -      any      fixed   scalable (outline), size 0
//
// Metrics of a bitmap font of p points at r dpi: em = round(p * r / 72) pels,
// ascent = em - em / 5, descent = em / 5 + 1, external leading 0, internal
// leading = ascent + descent - em, average width = em / 2 for fixed fonts and
// em * 2 / 5 for proportional ones, and every character advances by the average
// width (so text widths are length x average width).
//
// Everything drawn is recorded; message boxes are answered from a script;
// input events are played from a script when the core waits for input.
#pragma once

#include <string>
#include <vector>

#include "pm/pm.h"

namespace pm::headless {

// Selects the headless backend for the next WinInitialize (false: the
// normal choice again).
void use(bool enable = true);
// True while the headless backend is the active one.
bool active();

struct DrawOp {
    enum class Kind { Fill, Text };
    Kind kind = Kind::Fill;
    HWND hwnd = NULLHANDLE;   // the window whose presentation space drew
    HWND frame = NULLHANDLE;  // its top-level window
    RECTL rect{};             // fill: the rectangle; text: the clip; window coordinates of hwnd
    LONG colour = 0;          // CLR_* value of the fill or the text
    std::string text;         // text ops only
    std::string face;         // text ops only: face of the font used
    int point_tenths = 0;     // text ops only
    bool bold = false;        // text ops only: the font was loaded bold
    bool italic = false;      // text ops only: the font was loaded italic
    LONG x = 0, y = 0;        // text ops only: start and baseline, window coordinates of hwnd
    bool underline = false;
    bool strikeout = false;
};

// Everything drawn since the last clear, in order.
const std::vector<DrawOp>& drawing();
void clear_drawing();

struct BoxRecord {
    HWND owner = NULLHANDLE;         // the top-level window of the owner
    HWND owner_window = NULLHANDLE;  // the owner as WinMessageBox was given it
    std::string caption;
    std::string text;
    USHORT style = 0;
    USHORT answer = 0;
};
// Queues the answer (MBID_*) of the next message box. Boxes without a queued
// answer are answered with MBID_ERROR.
void answer_next_box(USHORT mbid);
// The same, but the box stays up while the core runs its loop and is answered
// only when the scripted input has been played and the core, with nothing
// else to do, waits:
// what the program does meanwhile (painting, posted messages, input refused
// to the box's owner) can be seen.
void answer_next_box_later(USHORT mbid);
const std::vector<BoxRecord>& boxes();
void clear_boxes();
// Also writes every box as one line "caption|text|style" to the file
// descriptor (-1: not), for tests whose process ends inside a box's caller.
void log_boxes_to(int fd);

// The texts offered as the CLIPBOARD and PRIMARY selections, oldest first.
const std::vector<std::string>& copied_texts();

// Beeps requested through DosBeep: frequency and duration.
struct Beep {
    int hz = 0;
    int ms = 0;
};
const std::vector<Beep>& beeps();

// Scripted input, played in order when the core next waits for input. The
// window is a top-level window (a frame); coordinates are its window
// coordinates (lower left origin).
// push_key presses a key (vkey 0 for a plain character; kc_modifiers are
// KC_SHIFT / KC_CTRL / KC_ALT); push_key_release releases it.
void push_key(HWND frame, USHORT vkey, char ch, USHORT kc_modifiers = 0);
void push_key_release(HWND frame, USHORT vkey, char ch, USHORT kc_modifiers = 0);
void push_mouse(HWND frame, LONG x, LONG y, int button, bool pressed, USHORT kc_modifiers = 0);
void push_close(HWND frame);
void push_resize(HWND frame, LONG cx, LONG cy);
void push_expose(HWND frame, const RECTL& rect);
void push_display_lost();

// What the surface of a top-level window shows: its title and whether it is
// mapped. Empty title and false for windows without a surface.
std::string surface_title(HWND frame);
bool surface_shown(HWND frame);
// The surface's icon, one text per row from the top: '.' transparent,
// '#' black, 'o' white. Empty when it has none.
std::vector<std::string> surface_icon(HWND frame);

// Extra bitmap fonts for the next WinInitialize, listed after the fixed set
// in the order added, with the metrics above.
void add_font(const std::string& face, int points, int res = 100, bool fixed = false);

// Fault injection: fonts that fail to load, surfaces that cannot be created.
void fail_font_loads(bool fail);
void fail_surface_creation(bool fail);

// Forgets drawing, boxes, beeps, queued answers, scripted input and faults.
void reset();

}  // namespace pm::headless
