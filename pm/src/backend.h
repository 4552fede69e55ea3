// The one interface between the window manager core and a display backend.
//
// The core (window tree, messages, frames, menus, painting) is the same for every
// display. A backend only supplies top-level native surfaces, draws filled
// rectangles and text into them, knows the display's fonts, and delivers input.
//
// Conventions every backend follows:
// - Coordinates are pixels inside one native top-level surface, origin at the
//   top-left corner, y growing downwards (the core converts from its own
//   bottom-left origin). Screen positions of surfaces use the same orientation,
//   relative to the top-left corner of the screen.
// - A Rect is {x, y, cx, cy}; an empty rectangle (cx or cy <= 0) draws nothing.
// - Every drawing call carries one clip rectangle; nothing outside it may change.
// - Colours arrive already resolved: the core passes both its colour index (for
//   recording) and the 0xRRGGBB value to draw with.
// - All calls except wake() are made from the thread that created the backend
//   (the main thread). wake() may be called from any thread at any time.
// - Nothing here throws; failures are reported through return values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pm::backend {

// Backend handle of a native top-level surface; 0 means none.
using SurfaceId = std::uint32_t;
// Backend handle of a loaded font; 0 means none (load failed).
using FontId = std::uint32_t;

struct Rect {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

struct Colour {
    long index = 0;         // the core's colour index (CLR_* value)
    std::uint32_t rgb = 0;  // 0xRRGGBB
};

// One font of the display, as the backend enumerates it.
struct FontInfo {
    std::string face;         // face name (X11: the XLFD family, e.g. "courier")
    std::string native_name;  // backend's own name for loading it (X11: the XLFD)
    int point_tenths = 0;     // nominal point size in tenths of a point
    int x_res = 0;            // device resolution the font was made for (dpi)
    int y_res = 0;
    bool outline = false;      // scalable font (not a bitmap font)
    bool fixed_pitch = false;  // every character has the same advance
    bool bold = false;         // the face's own weight is bold
    bool italic = false;       // the face's own slant is italic/oblique
    int ascent = 0;            // pixels above the baseline (maximum)
    int descent = 0;           // pixels below the baseline (maximum)
    int internal_leading = 0;  // part of ascent+descent reserved for accents
    int external_leading = 0;  // extra space recommended between lines
    int ave_char_width = 0;    // average advance in pixels
    int max_char_width = 0;    // widest advance in pixels
    int em_height = 0;         // pixel size of the em
    int x_height = 0;          // height of lower-case x
    int first_char = 32;       // first and last character code covered
    int last_char = 255;
};

// Keyboard modifier bits of an input event.
enum Modifier : unsigned {
    kModShift = 1u,
    kModCtrl = 2u,
    kModAlt = 4u,
};

struct Event {
    enum class Kind {
        None,
        Expose,       // rect of `surface` must be repainted
        Key,          // key press or release; vkey and/or ch set
        MouseButton,  // button press or release at (x, y)
        MouseMove,    // pointer moved to (x, y)
        Close,        // the user asked the window manager to close `surface`
        Configure,    // `surface` now has position/size `rect` (screen coordinates)
        FocusIn,      // `surface` received the keyboard focus
        FocusOut,     // `surface` lost the keyboard focus
        DisplayLost,  // the display connection is gone; no more events follow
        BoxAnswered,  // the message box `surface` has its answer (message_box_answer)
    };
    Kind kind = Kind::None;
    SurfaceId surface = 0;
    Rect rect{};  // Expose: damaged area; Configure: new geometry
    // Key: vkey is one of the public VK_* values (0 when the key has none);
    // ch is the character produced (Latin-1), 0 when the key gives none.
    int vkey = 0;
    std::uint32_t ch = 0;
    bool key_up = false;
    unsigned modifiers = 0;  // Modifier bits
    // Mouse: position in surface pixels, button 1..3, press or release.
    int x = 0;
    int y = 0;
    int button = 0;
    bool pressed = false;
};

// A message box for the backend to show and answer (see open_message_box).
// A two-colour icon with transparency, one byte per pel, rows from the top.
struct Icon {
    enum Pel : unsigned char { Transparent = 0, Black = 1, White = 2 };
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pels;  // width * height Pel values
};

struct MessageBoxRequest {
    struct Button {
        std::string label;  // e.g. "Yes"; the core supplies them
        int result = 0;     // MBID_* value returned when chosen
    };
    SurfaceId owner = 0;             // surface of the owner's frame, 0 for none
    std::uint32_t owner_window = 0;  // the owner window as the caller named it, for recording
    std::string caption;
    std::string text;  // may contain '\n' line breaks
    std::vector<Button> buttons;
    int default_button = 0;  // index into buttons
    int escape_result = 0;   // result for Escape / window close; 0 when not allowed
    bool system_modal = false;
    unsigned long style = 0;  // the MB_* style word as given, for recording
};

class Backend {
public:
    virtual ~Backend() = default;

    // Short name for diagnostics: "x11" or "headless".
    virtual const char* name() const = 0;

    // Screen size in pixels, and the resolution bitmap fonts are chosen for.
    virtual int screen_width() const = 0;
    virtual int screen_height() const = 0;
    virtual int font_x_res() const = 0;
    virtual int font_y_res() const = 0;

    // Top-level surfaces. create_surface returns 0 on failure. The surface
    // starts hidden. `rect` is in screen coordinates (top-left origin).
    virtual SurfaceId create_surface(const Rect& rect, std::string_view title) = 0;
    virtual void destroy_surface(SurfaceId id) = 0;
    virtual void set_title(SurfaceId id, std::string_view title) = 0;
    virtual void show_surface(SurfaceId id, bool visible) = 0;
    virtual void move_surface(SurfaceId id, const Rect& rect) = 0;
    virtual void raise_surface(SurfaceId id) = 0;
    // The icon the window manager shows for the surface.
    virtual void set_icon(SurfaceId id, const Icon& icon) = 0;

    // Drawing. Calls between begin_paint and end_paint may be buffered and
    // appear together at end_paint; calls outside a paint appear at once
    // (flush) or at the latest when the next event is waited for.
    virtual void begin_paint(SurfaceId id, const Rect& area) = 0;
    virtual void end_paint(SurfaceId id) = 0;
    virtual void fill_rect(SurfaceId id, const Rect& rect, const Colour& colour, const Rect& clip) = 0;
    // Text with its baseline at y, starting at x. Only the glyphs are drawn
    // (transparent background). underline/strikeout are simulated lines.
    virtual void draw_text(SurfaceId id, FontId font, int x, int baseline_y, std::string_view text,
                           const Colour& colour, bool underline, bool strikeout, const Rect& clip) = 0;
    virtual void flush() = 0;

    // Fonts. enumerate_fonts lists every font of the display in a stable order.
    // load_font returns 0 when the font cannot be loaded. system_font is the
    // font of window texts (menus, static texts, message boxes).
    virtual std::vector<FontInfo> enumerate_fonts() = 0;
    virtual FontId load_font(const FontInfo& font) = 0;
    virtual void release_font(FontId font) = 0;
    virtual const FontInfo& system_font() const = 0;
    virtual FontId system_font_id() = 0;
    // Advance width in pixels of `text` in `font` (0 for an unknown font).
    virtual int text_width(FontId font, std::string_view text) = 0;

    // Input. wait_event waits up to timeout_ms (negative: without limit) for the
    // next event; returns false on timeout or when wake() interrupted the wait.
    // wake() from any thread makes the current or the next wait return at once.
    virtual bool wait_event(Event& out, int timeout_ms) = 0;
    virtual void wake() = 0;

    // Message boxes. open_message_box shows the box and returns its surface
    // (0 when it cannot be shown); the box then runs while the core goes on
    // with its message loop: the backend handles the box's own input itself
    // and reports the choice with a BoxAnswered event from wait_event.
    // message_box_answer is the chosen button's result, 0 until then.
    // close_message_box takes the box off the screen.
    virtual SurfaceId open_message_box(const MessageBoxRequest& request) = 0;
    virtual int message_box_answer(SurfaceId box) = 0;
    virtual void close_message_box(SurfaceId box) = 0;

    // Placement of a new main window as the shell does it: each one cascades
    // a step from the last one placed on this display (by any program of
    // ours), starting over when the next would leave the screen. `rect` has
    // the size; the position is filled in (screen coordinates).
    virtual void shell_position(Rect& rect) = 0;

    // The text the user copied, offered as the CLIPBOARD and PRIMARY
    // selections (UTF-8) until something else takes them; `surface` is the
    // window that copied it.
    virtual void offer_copy(SurfaceId surface, std::string_view utf8) = 0;

    // Sound: a tone of `hz` for `ms` milliseconds (a bell where tones are not
    // possible). Returns at once or after the tone; never fails.
    virtual void beep(int hz, int ms) = 0;
};

// The backend WinInitialize uses: the headless one when a test asked for it
// (pm/headless.h) or the environment sets PM_BACKEND=headless, else the X11
// one, which is null with the reason in `error` when no display can be opened.
std::unique_ptr<Backend> make_backend(std::string& error);

// The X11 backend. Returns null and sets `error` to a readable reason when no
// display can be opened (DISPLAY unset, server unreachable).
std::unique_ptr<Backend> make_x11_backend(std::string& error);

// The headless backend (see pm/headless.h for what tests can do with it).
std::unique_ptr<Backend> make_headless_backend();

}  // namespace pm::backend
