// The X11 backend: one connection to the user's X display, a top-level X
// window per surface, X core bitmap fonts, and input translated into backend
// events. A lost connection makes every later call a harmless failure.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "x11_fonts.h"
#include "x11_msgbox.h"
#include "x11_xlib.h"

namespace pm::x11 {

class X11Display final : public BoxHost {
public:
    // Opens the display named by DISPLAY (or `name`); null with a reason in
    // `error` when that is not possible.
    static std::unique_ptr<X11Display> open(const char* name, std::string& error);
    ~X11Display() override;

    const char* name() const override { return "x11"; }
    int screen_width() const override { return screenWidth_; }
    int screen_height() const override { return screenHeight_; }
    int font_x_res() const override { return fontRes_; }
    int font_y_res() const override { return fontRes_; }

    backend::SurfaceId create_surface(const backend::Rect& rect, std::string_view title) override;
    void destroy_surface(backend::SurfaceId id) override;
    void set_title(backend::SurfaceId id, std::string_view title) override;
    void show_surface(backend::SurfaceId id, bool visible) override;
    void move_surface(backend::SurfaceId id, const backend::Rect& rect) override;
    void raise_surface(backend::SurfaceId id) override;
    void set_icon(backend::SurfaceId id, const backend::Icon& icon) override;

    void begin_paint(backend::SurfaceId id, const backend::Rect& area) override;
    void end_paint(backend::SurfaceId id) override;
    void fill_rect(backend::SurfaceId id, const backend::Rect& rect, const backend::Colour& colour,
                   const backend::Rect& clip) override;
    void draw_text(backend::SurfaceId id, backend::FontId font, int x, int baseline_y, std::string_view text,
                   const backend::Colour& colour, bool underline, bool strikeout, const backend::Rect& clip) override;
    void flush() override;

    std::vector<backend::FontInfo> enumerate_fonts() override;
    backend::FontId load_font(const backend::FontInfo& font) override;
    void release_font(backend::FontId font) override;
    const backend::FontInfo& system_font() const override { return systemFont_; }
    backend::FontId system_font_id() override;
    int text_width(backend::FontId font, std::string_view text) override;

    bool wait_event(backend::Event& out, int timeout_ms) override;
    void wake() override;

    backend::SurfaceId open_message_box(const backend::MessageBoxRequest& request) override;
    int message_box_answer(backend::SurfaceId box) override;
    void close_message_box(backend::SurfaceId box) override;
    void shell_position(backend::Rect& rect) override;
    void offer_copy(backend::SurfaceId surface, std::string_view utf8) override;
    // Shows a box and waits for its answer, with no other window served
    // meanwhile; 0 when it cannot be shown.
    int message_box(const backend::MessageBoxRequest& request);
    void beep(int hz, int ms) override;

    // For the message box (BoxHost) and the tests.
    bool lost() const override { return lost_; }
    Display* display() const override { return lost_ ? nullptr : dpy_; }
    Window window_of(backend::SurfaceId id) const override;
    backend::SurfaceId surface_of(Window w) const;
    void make_dialog(backend::SurfaceId id, backend::SurfaceId owner, bool above) override;
    bool is_close_request(const XEvent& ev) const override;

private:
    // A loaded font: the ISO 10646 twin of the listed font when the server
    // has one (texts are then drawn as UCS-2), else the Latin-1 font itself.
    struct LoadedFont {
        XFontStruct* fs = nullptr;
        bool unicode = false;
        bool embolden = false;  // bold asked for, but the face has no bold font
    };

    X11Display() = default;
    bool init(const char* name, std::string& error);
    void mark_lost();
    unsigned long pixel(std::uint32_t rgb);
    void set_clip(const backend::Rect& clip);  // clip of text drawing
    // Glyphs of a text between its tabs.
    struct Run {
        bool tab_before = false;
        std::vector<XChar2b> wide;  // ISO 10646 fonts
        std::string narrow;         // Latin-1 fonts
    };
    std::vector<Run> runs_of(const LoadedFont& f, std::string_view text) const;
    long run_width(const LoadedFont& f, const Run& r) const;
    long next_tab_stop(const LoadedFont& f, long pen) const;
    long text_advance(const LoadedFont& f, std::string_view text) const;
    void clear_clip();  // rectangles are clipped by hand
    void drain_wake();
    // Left and top widths of the window manager's decoration, 0 without one.
    void frame_extents(Window w, int& left, int& top);
    bool translate(const XEvent& ev, backend::Event& out);
    // Events for the boxes and the selections, which the backend answers
    // itself; true when `ev` was one of them (`out` then set when the
    // program has to hear of it).
    bool handle_own(XEvent& ev, backend::Event& out, bool& report);
    void answer_selection_request(const XSelectionRequestEvent& req);
    const CatalogFont* catalog_entry(const backend::FontInfo& font);
    void ensure_catalog();
    void choose_system_font();
    static backend::FontInfo to_font_info(const CatalogFont& f);
    static void io_exit_handler(Display* dpy, void* self);

    struct Surface {
        Window window = 0;
        int width = 0;
        int height = 0;
    };

    Display* dpy_ = nullptr;
    int screen_ = 0;
    Window root_ = 0;
    Visual* visual_ = nullptr;
    Colormap colormap_ = 0;
    GC gc_ = nullptr;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    int fontRes_ = 100;
    bool lost_ = false;
    bool lostReported_ = false;
    int wakeFd_ = -1;
    std::atomic<bool> wakePending_{false};
    unsigned wakeStreak_ = 0;

    Atom wmProtocols_ = 0;
    Atom wmDeleteWindow_ = 0;
    Atom netWmName_ = 0;
    Atom utf8String_ = 0;
    Atom netWmWindowType_ = 0;
    Atom netWmWindowTypeDialog_ = 0;
    Atom netWmState_ = 0;
    Atom netWmStateAbove_ = 0;
    Atom netFrameExtents_ = 0;
    Atom netWmPid_ = 0;

    std::map<backend::SurfaceId, Surface> surfaces_;
    std::map<Window, backend::SurfaceId> byWindow_;
    backend::SurfaceId nextSurface_ = 1;

    bool catalogBuilt_ = false;
    std::vector<CatalogFont> catalog_;
    std::map<std::string, std::size_t> catalogByName_;  // any variant name -> entry
    std::map<backend::FontId, LoadedFont> fonts_;
    backend::FontId nextFont_ = 1;
    backend::FontInfo systemFont_;
    backend::FontId systemFontId_ = 0;
    bool systemFontTried_ = false;

    std::map<std::uint32_t, unsigned long> pixels_;
    bool clipSet_ = false;
    backend::Rect clip_{};
    std::deque<backend::Event> pending_;

    std::map<backend::SurfaceId, std::unique_ptr<MessageBox>> boxes_;

    // What the program offers as the CLIPBOARD and PRIMARY selections.
    Atom clipboard_ = 0;
    Atom targets_ = 0;
    Atom text_ = 0;
    Atom shellPosition_ = 0;
    Window copyOwner_ = 0;
    std::string copied_;
};

}  // namespace pm::x11
