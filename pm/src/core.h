// Internal state of the window manager core, shared by its source files.
//
// Threads. The window thread is the one that called WinInitialize. Other
// threads are the program's own (the viewer's pipe reader), the layer's
// signal thread (signals.cpp) and test threads; they may post, and use the
// kernel services, nothing else:
//
//   what                                   window thread      other threads
//   core() itself, the last error          yes                yes
//   Core::posted, Core::waiting            under `mutex`      under `mutex` (post)
//   Core::slots                            changes, under     reads under `mutex` to
//                                          `mutex`            check a handle (post)
//   the backend                            every call         wake() only
//   the rest of Core: windows, classes,    yes                no
//     input, focus, spaces, fonts
//   semaphores, critical section, sleep,   yes                yes
//     threads, pipes, profile
//
// The public calls that need the window thread check it and fail with
// PMERR_WRONG_THREAD; the core functions below them assert(on_pm_thread()).
#pragma once

#include <cassert>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "draw_context.h"
#include "pm/pm.h"

namespace pm::core {

// Class-private data of a built-in window (frame, menu, static).
struct WindowData {
    virtual ~WindowData() = default;
};

struct WindowClass {
    std::string name;
    PFNWP proc = nullptr;
    ULONG style = 0;
    USHORT cb_window_data = 0;
};

struct Window {
    HWND handle = NULLHANDLE;
    const WindowClass* cls = nullptr;
    PFNWP proc = nullptr;
    ULONG style = 0;
    USHORT id = 0;
    std::string text;
    // Position relative to the parent, lower left origin; size in pels.
    int x = 0, y = 0, cx = 0, cy = 0;
    HWND parent = NULLHANDLE;
    HWND owner = NULLHANDLE;
    std::vector<HWND> children;         // z-order, topmost first
    std::vector<std::uintptr_t> words;  // one value per 4 bytes of window words
    std::uintptr_t user = 0;            // QWL_USER
    HWND focus_save = NULLHANDLE;       // QWL_HWNDFOCUSSAVE
    bool has_update = false;
    RECTL update{};                  // window coordinates
    unsigned paints = 0;             // WinBeginPaint calls so far
    ULONG last_paint_ms = 0;         // when the loop last handed it WM_PAINT
    backend::SurfaceId surface = 0;  // top-level windows only
    HDC hdc = NULLHANDLE;
    bool destroying = false;
    std::unique_ptr<WindowData> data;
};

struct LogFont {
    FATTRS attrs{};
    int font_index = -1;  // into Core::fonts, -1: system font
    backend::FontId font_id = 0;
};

struct PresSpace {
    HPS handle = NULLHANDLE;
    HWND hwnd = NULLHANDLE;  // window drawn on; NULLHANDLE: none
    HDC hdc = NULLHANDLE;
    bool cached = false;  // from WinGetPS / WinBeginPaint(NULLHANDLE)
    bool in_paint = false;
    RECTL paint{};  // window coordinates, while in_paint
    LONG charset = LCID_DEFAULT;
    std::map<LONG, LogFont> fonts;
    LONG char_mode = CM_MODE1;
    SIZEF char_box{};
    LONG colour = CLR_NEUTRAL;
    LONG back_colour = CLR_BACKGROUND;
};

struct Core {
    std::unique_ptr<backend::Backend> backend;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    bool display_lost = false;

    // Window table. Slots are changed on the PM thread only, under `mutex`, so
    // that WinPostMsg from other threads can check handles under the same lock.
    std::vector<std::unique_ptr<Window>> slots;
    std::vector<std::uint16_t> generations;
    Window desktop;
    std::map<std::string, WindowClass> classes;

    // Posted messages (any thread) and input messages (PM thread only).
    std::mutex mutex;
    std::deque<QMSG> posted;
    bool waiting = false;
    std::deque<QMSG> taken;  // posted messages moved out in one go (PM thread only)
    std::deque<QMSG> input;
    unsigned polls_skipped = 0;
    struct Timer {
        HWND hwnd;
        USHORT id;
        ULONG interval_ms;
        ULONG due_ms;
    };
    std::vector<Timer> timers;  // PM thread only

    HWND focus = NULLHANDLE;
    HWND active = NULLHANDLE;
    HWND menu_capture = NULLHANDLE;  // menu in keyboard/mouse mode
    HWND capture = NULLHANDLE;       // window holding the mouse (WinSetCapture)
    bool alt_alone = false;          // Alt pressed with no other key yet
    int system_modal_boxes = 0;      // system-modal message boxes up

    std::map<HPS, std::unique_ptr<PresSpace>> spaces;
    HPS next_hps = 1;
    std::map<HDC, HWND> dcs;
    HDC next_hdc = 1;

    std::vector<backend::FontInfo> fonts;  // the display's fonts, enumeration order
};

// The core, or null before WinInitialize / after WinTerminate.
Core* core();
// Sets the calling thread's last error; returns false for convenient use.
bool fail(ERRORID error);
void set_error(ERRORID error);
bool on_pm_thread();

// Messages: a queue entry stamped with the time; the translation of one
// backend event into input messages, focus and activation, and repaints.
QMSG make_msg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
void handle_event(const backend::Event& ev);

// Windows.
Window* find(HWND hwnd);                // live window (desktop included), PM thread only
Window* top_level_of(Window* w);        // the ancestor whose parent is the desktop
bool is_visible_tree(const Window* w);  // w and all ancestors visible
MRESULT send(Window* w, USHORT msg, MPARAM mp1, MPARAM mp2);
bool post(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
Window* window_at(Window* top, int x, int y);  // deepest visible child at window point
void activate_frame(Window* frame);
void set_focus(HWND hwnd);

// Coordinates: window rectangle inside its surface (top-left origin).
backend::Rect surface_rect(const Window* w);
// Visible parts of w in its surface, clipped as its styles say.
std::vector<backend::Rect> visible_region(const Window* w);
void invalidate_window(Window* w, const RECTL* rect, bool include_children);
// Next window that needs painting, NULLHANDLE when none.
HWND next_paint();

// Drawing helpers shared by the built-in classes.
std::uint32_t rgb_of(LONG colour);
bool valid_colour(LONG colour);
void set_draw_context(const Window* w);
backend::FontId ps_font(PresSpace* ps, const backend::FontInfo** info);
PresSpace* find_ps(HPS hps);
HPS create_ps_for_dc(HDC hdc);
void destroy_ps(HPS hps);
void fill_metrics(const backend::FontInfo& info, int index, FONTMETRICS& fm);

// Built-in classes (registered at WinInitialize).
MRESULT frame_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT static_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT menu_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT pulldown_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT listbox_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT scrollbar_proc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
inline constexpr const char* kPulldownClass = "#pulldown";

// Frame internals used by the input translation.
const std::vector<ACCEL>* frame_accels(const Window* frame);
HWND frame_menu(const Window* frame);
// Keyboard entry to a menu: returns true when the key was taken by the menu.
bool menu_key(HWND menu, USHORT fs, USHORT ch, USHORT vkey);
void menu_enter(HWND menu, int top_index, bool open);
bool menu_mnemonic(HWND menu, char ch);
void menu_close(HWND menu);
int system_font_height();
int menu_bar_height();

// Resources registered with WinRegisterMenuResource / WinRegisterAccelResource.
const std::vector<MENUITEMDEF>* menu_resource(HMODULE hmod, USHORT id);
const std::vector<ACCEL>* accel_resource(HMODULE hmod, USHORT id);

// Critical sections: other threads stop here while one thread holds it.
void critsec_checkpoint();

// The process may run on more than one processor, so a thread about to hear
// from another one may look for it briefly instead of sleeping at once.
bool several_processors();

// With more than one processor, what another thread is about to do (post a
// message, clear a semaphore) usually happens within microseconds: looking
// for it that long costs less than sleeping and being woken. Asks `ready`
// between yields for that long; on one processor the other thread cannot run
// meanwhile, so it answers false at once.
template <typename Ready>
bool spin_briefly(Ready ready) {
    constexpr auto kSpin = std::chrono::microseconds(50);
    if (!several_processors()) return false;
    const auto end = std::chrono::steady_clock::now() + kSpin;
    do {
        if (ready()) return true;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// Marks a short call into the layer from any thread (WinPostMsg): it stops at
// a critical section first, and a thread entering a critical section waits
// until such calls of other threads have left the layer.
void layer_enter();
void layer_leave();
// Waits until no thread is inside such a call (before the core is deleted).
void wait_for_layer_calls();
class LayerCall {
public:
    LayerCall() { layer_enter(); }
    ~LayerCall() { layer_leave(); }
    LayerCall(const LayerCall&) = delete;
    LayerCall& operator=(const LayerCall&) = delete;
};

}  // namespace pm::core
